// Host side of the network devices: the devices that exist, bringing them
// up and down, their receive mode and the transmit watchdog.
#pragma once

#include <orvik/netdevice.h>

#include <array>
#include <cstdint>
#include <vector>

namespace host {

// Allocated and not yet freed, oldest first.
std::vector<net_device*> net_devices();

// Brings the interface up as the stack does: running, address check, the
// open slot, then the receive mode. 0 or the driver's error.
int open_netdev(net_device* dev);
// Not running, then the stop slot.
void close_netdev(net_device* dev);

// Replaces the multicast list and applies the receive mode of an
// interface that is up.
void set_multicast_addresses(net_device* dev, const std::vector<std::array<uint8_t, 6>>& addresses);
// Sets the interface flags (promiscuous, all-multicast ...) and applies the
// receive mode of an interface that is up.
void set_interface_flags(net_device* dev, unsigned int flags);

// One round of the transmit watchdog on the host clock: the timeout slot of
// every running device whose queue 0 has been stopped for longer than its
// watchdog time without a transmit start, at most once per watchdog time.
// Returns how many timeouts it called.
unsigned run_tx_watchdog();

}  // namespace host
