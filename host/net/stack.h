// The host's stand-in for the network stack above the drivers: frames it
// hands down for transmission and frames the drivers hand up.
#pragma once

#include <orvik/netdevice.h>

#include <cstdint>
#include <vector>

namespace host {

struct received_frame {
  std::vector<uint8_t> bytes;  // from the Ethernet header on
  uint16_t protocol;           // network byte order
  uint8_t pkt_type;
};

// Frames handed to netif_rx for `dev` since the last call, oldest first.
std::vector<received_frame> take_received_frames(net_device* dev);
// Forgets what `dev` received; the device is going away.
void drop_received_frames(net_device* dev);

constexpr int not_handed_over = -1;
// Hands `frame` to the driver's start-transmit slot as the stack does:
// not_handed_over while the device is not running or its queue is stopped,
// or for a frame outside the Ethernet limits; otherwise the driver's result.
// A busy result leaves the buffer with the stack, which drops it.
int stack_transmit(net_device* dev, const std::vector<uint8_t>& frame, uint8_t tx_flags = 0);

}  // namespace host
