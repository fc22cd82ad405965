// Socket buffers: one frame and the room around it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <orvik/gfp.h>

struct net_device;

// Transmit flags: a software timestamp is wanted.
#define SKBTX_SW_TSTAMP 0x02

// Packet types that eth_type_trans assigns.
#define PACKET_HOST 0
#define PACKET_BROADCAST 1
#define PACKET_MULTICAST 2
#define PACKET_OTHERHOST 3

// Reasons for freeing a buffer.
enum skb_drop_reason {
  SKB_CONSUMED = 0,
  SKB_DROP_REASON_NOT_SPECIFIED = 2,
};

struct skb_shared_info {
  uint8_t flags;
  uint8_t tx_flags;
};

struct sk_buff {
  struct sk_buff* next;
  struct net_device* dev;
  unsigned char* head;  // start of the allocation
  unsigned char* data;  // first byte of the frame as it stands
  unsigned int len;     // bytes from data
  unsigned int tail;    // offset of the end of the data from head
  unsigned int end;     // offset of the end of the room from head
  unsigned int mac_header;  // offset of the Ethernet header from head
  uint16_t protocol;        // network byte order
  uint8_t pkt_type;
  struct skb_shared_info shinfo;
};

static inline struct skb_shared_info* skb_shinfo(struct sk_buff* skb) { return &skb->shinfo; }

static inline unsigned char* skb_tail_pointer(const struct sk_buff* skb) { return skb->head + skb->tail; }

// Moves the start of an empty buffer `length` bytes into its room.
static inline void skb_reserve(struct sk_buff* skb, unsigned int length) {
  skb->data += length;
  skb->tail += length;
}

extern "C" {

// A buffer for `length` bytes of frame, or null. The host adds no headroom.
struct sk_buff* __netdev_alloc_skb(struct net_device* dev, unsigned int length, unsigned int gfp_mask);
// Appends `length` bytes at the tail and returns where they start; a buffer
// that cannot hold them is a fault of the caller, which the host refuses.
void* skb_put(struct sk_buff* skb, unsigned int length);
// Takes the Ethernet header off the front, records the packet type and
// returns the protocol in network byte order.
uint16_t eth_type_trans(struct sk_buff* skb, struct net_device* dev);
// Hands a received frame to the stack, which owns it from then on.
int netif_rx(struct sk_buff* skb);
void __dev_kfree_skb_any(struct sk_buff* skb, enum skb_drop_reason reason);
void consume_skb(struct sk_buff* skb);

void skb_clone_tx_timestamp(struct sk_buff* skb);
// Reports the transmit timestamp of `skb`; `hwtstamps` null for software.
void skb_tstamp_tx(struct sk_buff* skb, void* hwtstamps);
// True when the host took the frame for receive timestamping.
bool skb_defer_rx_timestamp(struct sk_buff* skb);

}  // extern "C"

static inline struct sk_buff* netdev_alloc_skb(struct net_device* dev, unsigned int length) {
  return __netdev_alloc_skb(dev, length, GFP_ATOMIC);
}

static inline void dev_consume_skb_any(struct sk_buff* skb) { __dev_kfree_skb_any(skb, SKB_CONSUMED); }

static inline void skb_tx_timestamp(struct sk_buff* skb) {
  skb_clone_tx_timestamp(skb);
  if (skb_shinfo(skb)->tx_flags & SKBTX_SW_TSTAMP) skb_tstamp_tx(skb, nullptr);
}
