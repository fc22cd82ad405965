// Registration of network devices and the link state the host keeps for
// them: carrier and station address.
#pragma once

#include <stddef.h>

#include <orvik/netdevice.h>

struct lock_class_key;

extern "C" {

// Names the device from its pattern ("dummy%d": the lowest free number),
// runs its init and makes it visible; 0 or a negative error, after which the
// caller still owns the device. The caller holds the configuration lock.
int register_netdevice(struct net_device* dev);
// Stops the device if it is up, runs its uninit and, when the device asks
// for it, frees it. The caller holds the configuration lock.
void unregister_netdevice(struct net_device* dev);
// The same, taking the configuration lock.
int register_netdev(struct net_device* dev);
void unregister_netdev(struct net_device* dev);

void netif_carrier_on(struct net_device* dev);
void netif_carrier_off(struct net_device* dev);

// Writes len bytes of the station address from offset.
void dev_addr_mod(struct net_device* dev, unsigned int offset, const void* addr, size_t len);
}

static inline bool netif_carrier_ok(const struct net_device* dev) {
  return !(__atomic_load_n(&dev->state, __ATOMIC_RELAXED) & (1ul << __LINK_STATE_NOCARRIER));
}
