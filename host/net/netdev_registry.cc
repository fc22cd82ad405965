// Registration of network devices: naming by pattern, the device's init and
// uninit, and removal, all under the network configuration lock.
#include "netdev_registry.h"

#include <orvik/errno.h>
#include <orvik/export.h>
#include <orvik/lstats.h>
#include <orvik/netdev_register.h>
#include <orvik/percpu.h>
#include <orvik/rtnetlink.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kernel/faults.h"
#include "net/netdevice.h"
#include "net/rtnl_lock.h"

namespace host {
namespace {

// Written under the configuration lock; the mutex lets readers in without it.
std::mutex registry_lock;
// In registration order and not owned: unregister_netdevice frees only devices with
// needs_free_netdev set.
std::vector<net_device*> registered;

// Counts registrations that got past ndo_init; 0 means no fault is armed. Both variables are
// guarded by registry_lock.
int register_fault_countdown;
int register_fault_error;

// register_netdev and unregister_netdev take the configuration lock themselves; direct callers of
// the inner functions must already hold it.
void require_rtnl(const char* service) {
  if (!rtnl_held()) lock_order_report(std::string(service) + " called without the configuration lock");
}

// The caller holds registry_lock, which is not recursive, so it must not be taken here.
bool name_in_use(const char* name) {
  return std::any_of(registered.begin(), registered.end(),
                     [&](net_device* d) { return std::strncmp(d->name, name, IFNAMSIZ) == 0; });
}

// A pattern holds one "%d": the lowest number whose name is free.
int assign_name(net_device* dev) {
  const char* percent = std::strchr(dev->name, '%');
  if (!percent) return name_in_use(dev->name) ? -EEXIST : 0;
  // The name is about to serve as a printf format, so anything but a single "%d" is refused; a
  // "%s" would read an argument that is not there.
  if (percent[1] != 'd' || std::strchr(percent + 2, '%')) return -EINVAL;
  char pattern[IFNAMSIZ];
  std::memcpy(pattern, dev->name, IFNAMSIZ);
  // With eth0 and eth2 taken, "eth%d" becomes eth1.
  for (int n = 0; n < 32768; ++n) {
    // Up to five digits replace the two characters of "%d", adding at most three, so the candidate
    // is never cut and the length test sees its true length.
    char candidate[IFNAMSIZ + 8];
    std::snprintf(candidate, sizeof candidate, pattern, n);
    if (std::strlen(candidate) >= IFNAMSIZ) return -EINVAL;
    if (!name_in_use(candidate)) {
      std::memcpy(dev->name, candidate, IFNAMSIZ);
      return 0;
    }
  }
  return -ENFILE;
}

}  // namespace

std::vector<std::string> net_device_names() {
  std::lock_guard guard(registry_lock);
  std::vector<std::string> names;
  for (net_device* d : registered) names.emplace_back(d->name);
  return names;
}

net_device* find_net_device(const std::string& name) {
  std::lock_guard guard(registry_lock);
  for (net_device* d : registered)
    if (name == d->name) return d;
  return nullptr;
}

rtnl_link_stats64 read_net_device_stats(net_device* dev) {
  // Starts at zero because the fallback fills only eight counters. It takes them from
  // ndo_get_stats if the driver has it, otherwise from the device's own stats.
  rtnl_link_stats64 stats{};
  if (dev->netdev_ops && dev->netdev_ops->ndo_get_stats64) {
    dev->netdev_ops->ndo_get_stats64(dev, &stats);
  } else {
    const net_device_stats* s = &dev->stats;
    if (dev->netdev_ops && dev->netdev_ops->ndo_get_stats) s = dev->netdev_ops->ndo_get_stats(dev);
    stats.rx_packets = s->rx_packets;
    stats.tx_packets = s->tx_packets;
    stats.rx_bytes = s->rx_bytes;
    stats.tx_bytes = s->tx_bytes;
    stats.rx_errors = s->rx_errors;
    stats.tx_errors = s->tx_errors;
    stats.rx_dropped = s->rx_dropped;
    stats.tx_dropped = s->tx_dropped;
  }
  return stats;
}

void fail_register_netdevice_at(int n, int error) {
  std::lock_guard guard(registry_lock);
  register_fault_countdown = n;
  register_fault_error = error;
}

}  // namespace host

using host::registered;
using host::registry_lock;

extern "C" int register_netdevice(struct net_device* dev) {
  host::require_rtnl("register_netdevice");
  int err;
  {
    // Released again before ndo_init, so that the driver's init can look devices up without
    // deadlocking. The configuration lock held by the caller keeps the chosen name free meanwhile.
    std::lock_guard guard(registry_lock);
    err = host::assign_name(dev);
  }
  if (err) return err;

  if (dev->netdev_ops && dev->netdev_ops->ndo_init) {
    err = dev->netdev_ops->ndo_init(dev);
    // A failed init is expected to have cleaned up after itself: ndo_uninit is not called.
    if (err) return err;
  }

  std::lock_guard guard(registry_lock);
  // err is 0 on arrival. Armed with 2, the first registration to get here lowers the count to 1
  // and succeeds, and the second reaches 0 and fails. Calls that failed earlier do not count.
  if (host::register_fault_countdown > 0 && --host::register_fault_countdown == 0) err = host::register_fault_error;
  if (err) {
    // Undoes the init that succeeded. It runs under registry_lock, so on this path it must not
    // call the lookup functions.
    if (dev->netdev_ops && dev->netdev_ops->ndo_uninit) dev->netdev_ops->ndo_uninit(dev);
    return err;
  }
  // Added last, so lookups never find a device whose init has not finished.
  registered.push_back(dev);
  return 0;
}
EXPORT_SYMBOL(register_netdevice);

extern "C" void unregister_netdevice(struct net_device* dev) {
  host::require_rtnl("unregister_netdevice");
  {
    // The device leaves the list before it is closed, so lookups stop finding it first. The lock
    // covers only this block, not the driver callbacks below.
    std::lock_guard guard(registry_lock);
    auto it = std::find(registered.begin(), registered.end(), dev);
    if (it == registered.end()) {
      host::report_fault(std::string("unregister_netdevice of ") + dev->name + ", which is not registered");
      return;
    }
    registered.erase(it);
  }
  // The order matters: the driver stops while what ndo_init set up still exists, then releases
  // that, and the memory goes last. With needs_free_netdev set, the caller must not touch dev
  // afterwards.
  host::close_netdev(dev);
  if (dev->netdev_ops && dev->netdev_ops->ndo_uninit) dev->netdev_ops->ndo_uninit(dev);
  if (dev->needs_free_netdev) free_netdev(dev);
}
EXPORT_SYMBOL(unregister_netdevice);

extern "C" int register_netdev(struct net_device* dev) {
  rtnl_lock();
  int err = register_netdevice(dev);
  rtnl_unlock();
  return err;
}
EXPORT_SYMBOL(register_netdev);

extern "C" void unregister_netdev(struct net_device* dev) {
  rtnl_lock();
  unregister_netdevice(dev);
  rtnl_unlock();
}
EXPORT_SYMBOL(unregister_netdev);

extern "C" void netif_carrier_on(struct net_device* dev) {
  // Atomic because the state word is shared: open_netdev and close_netdev change the start bit in
  // it. The bit is inverted, set meaning no carrier.
  __atomic_fetch_and(&dev->state, ~(1ul << __LINK_STATE_NOCARRIER), __ATOMIC_SEQ_CST);
}
EXPORT_SYMBOL(netif_carrier_on);

extern "C" void netif_carrier_off(struct net_device* dev) {
  __atomic_fetch_or(&dev->state, 1ul << __LINK_STATE_NOCARRIER, __ATOMIC_SEQ_CST);
}
EXPORT_SYMBOL(netif_carrier_off);

extern "C" void dev_addr_mod(struct net_device* dev, unsigned int offset, const void* addr, size_t len) {
  // The offset is tested first; past MAX_ADDR_LEN the unsigned subtraction would wrap to a huge
  // number and let the copy through.
  if (offset > MAX_ADDR_LEN || len > MAX_ADDR_LEN - offset) {
    host::report_fault(std::string("dev_addr_mod: ") + std::to_string(len) + " bytes at " + std::to_string(offset) +
                       " do not fit the address of " + dev->name);
    return;
  }
  std::memcpy(dev->dev_addr + offset, addr, len);
}
EXPORT_SYMBOL(dev_addr_mod);

// Sums the per-CPU counters. Each CPU's packets and bytes belong together, but the total is no
// snapshot, since other CPUs may count on while one is read. Without lstats both results are zero.
extern "C" void dev_lstats_read(struct net_device* dev, uint64_t* packets, uint64_t* bytes) {
  uint64_t total_packets = 0;
  uint64_t total_bytes = 0;
  for (unsigned int cpu = 0; dev->lstats && cpu < nr_cpu_ids; ++cpu) {
    if (!(__cpu_possible_mask.bits[0] & (1ul << cpu))) continue;
    const pcpu_lstats* copy = per_cpu_ptr(dev->lstats, cpu);
    uint64_t p, b;
    uint32_t seq;
    do {
      // An odd sequence number means a writer is halfway through, so wait for an even one.
      do seq = __atomic_load_n(&copy->syncp.seq, __ATOMIC_ACQUIRE);
      while (seq & 1);
      // The volatile reads make each retry load the counters afresh.
      p = *static_cast<const volatile uint64_t*>(&copy->packets.v);
      b = *static_cast<const volatile uint64_t*>(&copy->bytes.v);
      // Keeps both loads ahead of the second look at the sequence number; if that has changed, the
      // pair may be torn and is read again.
      __atomic_thread_fence(__ATOMIC_ACQUIRE);
    } while (__atomic_load_n(&copy->syncp.seq, __ATOMIC_RELAXED) != seq);
    total_packets += p;
    total_bytes += b;
  }
  *packets = total_packets;
  *bytes = total_bytes;
}
EXPORT_SYMBOL(dev_lstats_read);
