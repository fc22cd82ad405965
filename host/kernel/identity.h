// How the printers name a device or a network device. The services that own
// those records install the namer; until then a device is named by address.
#pragma once

#include <string>

struct device;
struct net_device;

namespace host {

using device_namer = std::string (*)(const device* dev);
using netdev_namer = std::string (*)(const net_device* dev);

// Each returns the namer it replaces.
device_namer set_device_namer(device_namer namer);
netdev_namer set_netdev_namer(netdev_namer namer);

// "(NULL device *)" for null; the namer's text otherwise.
std::string device_identity(const device* dev);
std::string netdev_identity(const net_device* dev);

}  // namespace host
