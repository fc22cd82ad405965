/*
 * Allocates, fills and frees socket buffers and keeps each living one in a set, so that leaks and
 * double frees show up. Buffers made for drivers and for the stack both come from allocate, and
 * every release ends in free_skb. One mutex guards the set, the failure countdown and the
 * timestamp controls; it is not recursive, so it must be released before free_skb is called.
 */
#include "net/skbuff.h"

#include <orvik/export.h>

#include <mutex>
#include <new>
#include <set>

#include "kernel/faults.h"

namespace host {
namespace {

std::mutex skb_lock;
std::set<sk_buff*> live;
unsigned failures_left = 0;
bool taking_rx = false;
timestamp_counts counts;

sk_buff* allocate(net_device* dev, unsigned int length) {
  {
    std::lock_guard guard(skb_lock);
    // The countdown is used up by refused allocations alone: after a count of 2, the third call
    // succeeds.
    if (failures_left > 0) {
      --failures_left;
      return nullptr;
    }
  }
  auto* skb = new (std::nothrow) sk_buff{};
  if (!skb) return nullptr;
  // A zero length still gets one byte of storage, but end stays 0, so skb_put refuses to add
  // anything.
  skb->head = new (std::nothrow) unsigned char[length ? length : 1]{};
  if (!skb->head) {
    delete skb;
    return nullptr;
  }
  skb->dev = dev;
  skb->data = skb->head;
  skb->end = length;
  std::lock_guard guard(skb_lock);
  live.insert(skb);
  return skb;
}

}  // namespace

void fail_skb_allocations(unsigned count) {
  std::lock_guard guard(skb_lock);
  failures_left = count;
}

unsigned live_skbs() {
  std::lock_guard guard(skb_lock);
  return static_cast<unsigned>(live.size());
}

sk_buff* make_tx_skb(net_device* dev, const std::vector<uint8_t>& frame, uint8_t tx_flags) {
  sk_buff* skb = allocate(dev, static_cast<unsigned int>(frame.size()));
  if (!skb) return nullptr;
  // The buffer is exactly as long as the frame, which leaves a driver no room to append.
  std::copy(frame.begin(), frame.end(), static_cast<unsigned char*>(skb_put(skb, static_cast<unsigned int>(frame.size()))));
  skb_shinfo(skb)->tx_flags = tx_flags;
  return skb;
}

void free_skb(sk_buff* skb) {
  {
    std::lock_guard guard(skb_lock);
    // The pointer is looked up by value before anything is read through it, so a second free is
    // reported without touching the released memory.
    if (live.erase(skb) == 0) {
      report_fault("socket buffer freed that is not live");
      return;
    }
  }
  delete[] skb->head;
  delete skb;
}

void set_rx_timestamp_taking(bool on) {
  std::lock_guard guard(skb_lock);
  taking_rx = on;
}

timestamp_counts timestamps() {
  std::lock_guard guard(skb_lock);
  return counts;
}

void reset_skb_controls() {
  std::lock_guard guard(skb_lock);
  failures_left = 0;
  taking_rx = false;
  counts = {};
}

}  // namespace host

extern "C" {

struct sk_buff* __netdev_alloc_skb(struct net_device* dev, unsigned int length, unsigned int) {
  return host::allocate(dev, length);
}
EXPORT_SYMBOL(__netdev_alloc_skb);

void* skb_put(struct sk_buff* skb, unsigned int length) {
  unsigned char* tail = skb_tail_pointer(skb);
  // Compares with the room left instead of adding to tail, which could overflow. With end 10 and
  // tail 10, one more byte is refused and the buffer stays as it was.
  if (length > skb->end - skb->tail) {
    host::report_fault("skb_put past the end of a socket buffer");
    return tail;
  }
  skb->tail += length;
  skb->len += length;
  return tail;
}
EXPORT_SYMBOL(skb_put);

void __dev_kfree_skb_any(struct sk_buff* skb, enum skb_drop_reason) {
  if (skb) host::free_skb(skb);
}
EXPORT_SYMBOL(__dev_kfree_skb_any);

void consume_skb(struct sk_buff* skb) {
  if (skb) host::free_skb(skb);
}
EXPORT_SYMBOL(consume_skb);

void skb_clone_tx_timestamp(struct sk_buff*) {
  std::lock_guard guard(host::skb_lock);
  ++host::counts.tx_clone_checks;
}
EXPORT_SYMBOL(skb_clone_tx_timestamp);

void skb_tstamp_tx(struct sk_buff*, void* hwtstamps) {
  // A hardware stamp is not counted.
  if (hwtstamps) return;
  std::lock_guard guard(host::skb_lock);
  ++host::counts.tx_software;
}
EXPORT_SYMBOL(skb_tstamp_tx);

bool skb_defer_rx_timestamp(struct sk_buff* skb) {
  {
    std::lock_guard guard(host::skb_lock);
    if (!host::taking_rx) return false;
    ++host::counts.rx_taken;
  }
  // Runs after the guard's block has ended, since free_skb takes the same mutex. On true the
  // caller no longer owns the buffer; on false it still does.
  host::free_skb(skb);
  return true;
}
EXPORT_SYMBOL(skb_defer_rx_timestamp);

}  // extern "C"
