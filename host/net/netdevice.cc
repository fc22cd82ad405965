/*
 * Plays the kernel's part in a network device's life, from allocation through open and close to
 * release, calling the driver through its operations table. alloc_netdev_mqs enters each device in
 * a list, which the watchdog walks and free_netdev checks before releasing anything. Opening and
 * closing move the start bit and IFF_UP around the driver's callbacks, and changes of flags or
 * multicast list reach the driver through apply_rx_mode.
 */
#include "net/netdevice.h"

#include <orvik/errno.h>
#include <orvik/export.h>
#include <orvik/jiffies.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "kernel/allocation.h"
#include "kernel/faults.h"
#include "kernel/identity.h"
#include "kernel/irq.h"
#include "net/stack.h"

namespace host {
namespace {

// Rounded up so that the driver's private area behind the record starts aligned: with an alignment
// of 32, 1000 bytes become 1024.
constexpr size_t record_size = (sizeof(net_device) + NETDEV_ALIGN - 1) & ~size_t{NETDEV_ALIGN - 1};

struct device_entry {
  unsigned long last_timeout;
  // Tells a device that never timed out from one whose last_timeout happens to be 0.
  bool timed_out;
};

// Guards both the list and the watchdog state.
std::recursive_mutex devices_lock;
std::vector<net_device*> devices;
std::map<net_device*, device_entry> watchdog_state;

// The caller holds devices_lock. Only pointers are compared, so dev may already have been freed.
bool known(net_device* dev) { return std::find(devices.begin(), devices.end(), dev) != devices.end(); }

void free_multicast_list(net_device* dev) {
  for (netdev_hw_addr* ha = dev->mc.first; ha;) {
    netdev_hw_addr* next = ha->next;
    delete ha;
    ha = next;
  }
  dev->mc = {};
}

std::string device_name(const net_device* dev) { return std::string(dev->name, strnlen(dev->name, IFNAMSIZ)); }

void name_devices_for_printers() {
  // A static initialiser runs once, even with several threads, so the namer is installed a single
  // time.
  static const bool installed = (set_netdev_namer(device_name), true);
  (void)installed;
}

void apply_rx_mode(net_device* dev) {
  // A device that is down is skipped; open_netdev calls this again once it is up.
  if ((dev->flags & IFF_UP) && dev->netdev_ops && dev->netdev_ops->ndo_set_rx_mode)
    dev->netdev_ops->ndo_set_rx_mode(dev);
  deliver_pending_irqs();
}

}  // namespace

std::vector<net_device*> net_devices() {
  std::lock_guard guard(devices_lock);
  // A copy, so callers can walk it without the lock while drivers run.
  return devices;
}

int open_netdev(net_device* dev) {
  if (netif_running(dev)) return 0;
  // Set before the driver's callbacks, which therefore see a running device, and taken back if
  // either of them fails.
  __atomic_fetch_or(&dev->state, 1ul << __LINK_STATE_START, __ATOMIC_SEQ_CST);
  const net_device_ops* ops = dev->netdev_ops;
  int error = 0;
  if (ops && ops->ndo_validate_addr) error = ops->ndo_validate_addr(dev);
  if (!error && ops && ops->ndo_open) error = ops->ndo_open(dev);
  if (error) {
    __atomic_fetch_and(&dev->state, ~(1ul << __LINK_STATE_START), __ATOMIC_SEQ_CST);
    deliver_pending_irqs();
    return error;
  }
  // Must precede apply_rx_mode, which ignores devices without IFF_UP.
  dev->flags |= IFF_UP;
  {
    std::lock_guard guard(devices_lock);
    // Forgets timeouts from an earlier open.
    watchdog_state[dev] = {};
  }
  apply_rx_mode(dev);
  return 0;
}

void close_netdev(net_device* dev) {
  if (!netif_running(dev)) return;
  // Cleared before ndo_stop, so the driver already sees a device that is not running, though
  // IFF_UP is still set.
  __atomic_fetch_and(&dev->state, ~(1ul << __LINK_STATE_START), __ATOMIC_SEQ_CST);
  if (dev->netdev_ops && dev->netdev_ops->ndo_stop) dev->netdev_ops->ndo_stop(dev);
  dev->flags &= ~IFF_UP;
  deliver_pending_irqs();
}

void set_multicast_addresses(net_device* dev, const std::vector<std::array<uint8_t, 6>>& addresses) {
  free_multicast_list(dev);
  // Points at the pointer to fill next, first the list head and then each entry's next, which
  // keeps the given order and needs no special case for an empty list.
  netdev_hw_addr** link = &dev->mc.first;
  for (const auto& address : addresses) {
    auto* ha = new netdev_hw_addr{};
    std::copy(address.begin(), address.end(), ha->addr);
    *link = ha;
    link = &ha->next;
    ++dev->mc.count;
  }
  apply_rx_mode(dev);
}

void set_interface_flags(net_device* dev, unsigned int flags) {
  // A device that is up stays up whatever the caller passes.
  dev->flags = flags | (dev->flags & IFF_UP);
  apply_rx_mode(dev);
}

unsigned run_tx_watchdog() {
  unsigned fired = 0;
  for (net_device* dev : net_devices()) {
    if (!netif_running(dev) || !dev->netdev_ops || !dev->netdev_ops->ndo_tx_timeout) continue;
    if (!netif_queue_stopped(dev)) continue;
    unsigned long since = dev_trans_start(dev);
    {
      std::lock_guard guard(devices_lock);
      const device_entry& entry = watchdog_state[dev];
      // Counts from the last timeout if that is later than the last transmission, so a queue that
      // stays stuck fires once per period and not on every call.
      if (entry.timed_out && time_after(entry.last_timeout, since)) since = entry.last_timeout;
    }
    // Strictly after: with since 1000 and a period of 500 it fires at 1501 and, if still stuck,
    // again at 2002.
    if (!time_after(jiffies, since + static_cast<unsigned long>(dev->watchdog_timeo))) continue;
    {
      std::lock_guard guard(devices_lock);
      // Recorded before the callback, and the lock is released by the time the driver runs.
      watchdog_state[dev] = {jiffies, true};
    }
    dev->netdev_ops->ndo_tx_timeout(dev, 0);
    deliver_pending_irqs();
    ++fired;
  }
  return fired;
}

}  // namespace host

extern "C" {

struct net_device* alloc_netdev_mqs(int sizeof_priv, const char* name, unsigned char name_assign_type,
                                    void (*setup)(struct net_device*), unsigned int txqs, unsigned int rxqs) {
  // The length test leaves room for the terminator that strcpy writes below, and at least one
  // transmit queue is what lets dev_trans_start read _tx[0].
  if (sizeof_priv < 0 || txqs < 1 || rxqs < 1 || std::strlen(name) >= IFNAMSIZ) return nullptr;
  if (host::allocation_fails()) return nullptr;
  const size_t size = host::record_size + static_cast<size_t>(sizeof_priv);
  void* memory = ::operator new(size, std::align_val_t{NETDEV_ALIGN}, std::nothrow);
  if (!memory) return nullptr;
  host::name_devices_for_printers();
  std::memset(memory, 0, size);
  auto* dev = static_cast<net_device*>(memory);
  dev->_tx = new (std::nothrow) netdev_queue[txqs]{};
  if (!dev->_tx) {
    ::operator delete(memory, std::align_val_t{NETDEV_ALIGN});
    return nullptr;
  }
  for (unsigned int i = 0; i < txqs; ++i) dev->_tx[i].dev = dev;
  dev->num_tx_queues = txqs;
  dev->num_rx_queues = rxqs;
  std::strcpy(dev->name, name);
  dev->name_assign_type = name_assign_type;
  {
    std::lock_guard guard(host::devices_lock);
    host::devices.push_back(dev);
  }
  // Runs last, so setup finds the name and queues in place and may override the fields set above.
  if (setup) setup(dev);
  return dev;
}
EXPORT_SYMBOL(alloc_netdev_mqs);

void free_netdev(struct net_device* dev) {
  {
    std::lock_guard guard(host::devices_lock);
    // Checked before dev is dereferenced, so freeing a device twice is reported and changes
    // nothing.
    if (!host::known(dev)) {
      host::report_fault("free_netdev of a device that does not exist");
      return;
    }
    host::devices.erase(std::find(host::devices.begin(), host::devices.end(), dev));
    host::watchdog_state.erase(dev);
  }
  // These steps still use dev, so its memory is released after them.
  host::drop_received_frames(dev);
  host::free_multicast_list(dev);
  delete[] dev->_tx;
  ::operator delete(static_cast<void*>(dev), std::align_val_t{NETDEV_ALIGN});
}
EXPORT_SYMBOL(free_netdev);

void netif_tx_wake_queue(struct netdev_queue* queue) { netif_tx_start_queue(queue); }
EXPORT_SYMBOL(netif_tx_wake_queue);

unsigned long dev_trans_start(struct net_device* dev) {
  unsigned long latest = dev->_tx[0].trans_start;
  // Compares with time_after, which stays right when the tick counter wraps.
  for (unsigned int i = 1; i < dev->num_tx_queues; ++i)
    if (time_after(dev->_tx[i].trans_start, latest)) latest = dev->_tx[i].trans_start;
  return latest;
}
EXPORT_SYMBOL(dev_trans_start);

}  // extern "C"
