// Two debug sites for the shell session to list and switch.
#include <orvik/dynamic_debug.h>
#include <orvik/module.h>

extern "C" void shell_probe_open(const struct net_device* dev) {
  dynamic_netdev_dbg(dev, "open\n");
}
extern "C" void shell_probe_close(const struct net_device* dev) {
  dynamic_netdev_dbg(dev, "close\n");
}
EXPORT_SYMBOL(shell_probe_open);
EXPORT_SYMBOL(shell_probe_close);
