// The library's interface for board drivers: the record at the start of a
// device's private area, the card-memory ring header and the exports.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <orvik/interrupt.h>
#include <orvik/netdevice.h>
#include <orvik/skbuff.h>
#include <orvik/spinlock.h>

// Written by the controller at the start of every received frame in the
// ring; the board delivers it in host byte order.
struct rx_ring_header {
  uint8_t status;
  uint8_t next;    // ring page of the following frame
  uint16_t count;  // frame bytes plus these four
};
static_assert(sizeof(rx_ring_header) == 4);
static_assert(offsetof(rx_ring_header, status) == 0);
static_assert(offsetof(rx_ring_header, next) == 1);
static_assert(offsetof(rx_ring_header, count) == 2);

struct ei_priv {
  const char* board_name;
  void (*reset_nic)(struct net_device* dev);
  void (*get_ring_header)(struct net_device* dev, struct rx_ring_header* header, int ring_page);
  void (*copy_to_card)(struct net_device* dev, int count, const unsigned char* data, int start_page);
  void (*copy_from_card)(struct net_device* dev, int count, struct sk_buff* skb, int ring_offset);
  unsigned long board_words[3];
  uint8_t mcast_filter[8];
  uint8_t board_bit0 : 1;
  uint8_t wide_bus : 1;    // 16-bit data path
  uint8_t big_endian : 1;  // with wide_bus: big-endian byte order
  uint8_t txing : 1;       // transmitter busy with a frame the library started
  uint8_t irq_masked : 1;  // controller interrupts masked by the transmit path
  uint8_t board_bit5 : 1;
  uint8_t : 2;
  uint8_t tx_first_page;
  uint8_t ring_first_page;
  uint8_t ring_end_page;  // one past the last ring page
  uint8_t ring_read_page;
  uint8_t xcvr_select;
  uint8_t tx_queued;
  int16_t tx1;  // 0 free, > 0 length staged, -1 on the wire
  int16_t tx2;
  int16_t lasttx;
  uint8_t board_bytes[2];
  unsigned long board_state[4];
  spinlock_t reg_lock;
  unsigned long board_word;
  uint32_t msg_enable;
};
static_assert(offsetof(ei_priv, board_name) == 0);
static_assert(offsetof(ei_priv, reset_nic) == 4);
static_assert(offsetof(ei_priv, get_ring_header) == 8);
static_assert(offsetof(ei_priv, copy_to_card) == 12);
static_assert(offsetof(ei_priv, copy_from_card) == 16);
static_assert(offsetof(ei_priv, mcast_filter) == 32);
static_assert(offsetof(ei_priv, tx_first_page) == 41);
static_assert(offsetof(ei_priv, ring_first_page) == 42);
static_assert(offsetof(ei_priv, ring_end_page) == 43);
static_assert(offsetof(ei_priv, ring_read_page) == 44);
static_assert(offsetof(ei_priv, xcvr_select) == 45);
static_assert(offsetof(ei_priv, tx_queued) == 46);
static_assert(offsetof(ei_priv, tx1) == 48);
static_assert(offsetof(ei_priv, tx2) == 50);
static_assert(offsetof(ei_priv, lasttx) == 52);
static_assert(offsetof(ei_priv, reg_lock) == 72);
static_assert(offsetof(ei_priv, msg_enable) == 80);
static_assert(sizeof(ei_priv) == 84);
// The flag bits share byte 40 (bit 0 first); a host test pins each bit.
constexpr size_t ei_priv_flag_byte = 40;

static inline struct ei_priv* ei_local(const struct net_device* dev) {
  return static_cast<struct ei_priv*>(netdev_priv(dev));
}

extern "C" {

// A network device whose private area holds the record and then `size`
// bytes of the board's own; null when it cannot be had.
struct net_device* __alloc_ei_netdev(int size);
void NSvanta_init(struct net_device* dev, int startp);
int ei_open(struct net_device* dev);
int ei_close(struct net_device* dev);
struct net_device_stats* ei_get_stats(struct net_device* dev);
void ei_set_multicast_list(struct net_device* dev);
irqreturn_t ei_interrupt(int irq, void* dev_id);
void ei_poll(struct net_device* dev);
netdev_tx_t ei_start_xmit(struct sk_buff* skb, struct net_device* dev);
void ei_tx_timeout(struct net_device* dev, unsigned int txqueue);

extern const struct net_device_ops ei_netdev_ops;

}  // extern "C"
