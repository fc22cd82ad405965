// Registered network devices, as tests and the shell see them.
#pragma once

#include <orvik/if_link.h>
#include <orvik/netdevice.h>

#include <string>
#include <vector>

namespace host {

// Names of the registered devices, in registration order.
std::vector<std::string> net_device_names();
// The registered device of that name, or null. The pointer is good while the
// device stays registered.
net_device* find_net_device(const std::string& name);
// The device's 64-bit statistics, through its operations table.
rtnl_link_stats64 read_net_device_stats(net_device* dev);

// Makes the n-th register_netdevice() from now (1 = the next) fail with
// `error` after the device's init ran; 0 turns the fault off.
void fail_register_netdevice_at(int n, int error);

}  // namespace host
