// Host side of the socket buffers: what tests arrange and read back.
#pragma once

#include <orvik/skbuff.h>

#include <cstdint>
#include <vector>

namespace host {

// The next `count` buffer allocations fail.
void fail_skb_allocations(unsigned count);
// Buffers allocated and not yet freed.
unsigned live_skbs();
// A buffer for `frame` as the stack hands it to a driver for transmission.
sk_buff* make_tx_skb(net_device* dev, const std::vector<uint8_t>& frame, uint8_t tx_flags = 0);
void free_skb(sk_buff* skb);

// While on, skb_defer_rx_timestamp takes every frame (and frees it).
void set_rx_timestamp_taking(bool on);
struct timestamp_counts {
  unsigned tx_clone_checks = 0;  // skb_clone_tx_timestamp calls
  unsigned tx_software = 0;      // skb_tstamp_tx calls for a software stamp
  unsigned rx_taken = 0;         // frames skb_defer_rx_timestamp took
};
timestamp_counts timestamps();

// Back to no failures, no timestamping and zero counts; live buffers stay.
void reset_skb_controls();

}  // namespace host
