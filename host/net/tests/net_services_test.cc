/*
 * Checks the network services that drivers rely on: CRC and bit reversal, device allocation,
 * address rules, frame classification, socket buffers, transmit hand-over, receive mode and the
 * watchdog. The fixture resets faults and buffer controls before each test and afterwards demands
 * that no buffer is alive and no fault is recorded. A test that provokes a fault therefore has to
 * clear it itself. The transmit, receive-mode and watchdog tests run against a fake driver whose
 * state is static and carries over between tests, so each test first sets the values it depends
 * on.
 */
#include <gtest/gtest.h>
#include <orvik/crc32.h>
#include <orvik/errno.h>
#include <orvik/etherdevice.h>
#include <orvik/jiffies.h>
#include <orvik/netdevice.h>
#include <orvik/skbuff.h>

#include <cstring>
#include <vector>

#include "kernel/clock.h"
#include "kernel/faults.h"
#include "net/netdevice.h"
#include "net/skbuff.h"
#include "net/stack.h"

namespace host {
namespace {

class net_services : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_kernel_faults();
    reset_skb_controls();
  }
  void TearDown() override {
    EXPECT_EQ(live_skbs(), 0u);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(kernel_faults().empty()) << kernel_faults().front();
  }
};

TEST_F(net_services, crc32_le_is_the_ethernet_crc_without_the_final_complement) {
  // The published check value of CRC-32 over "123456789" is 0xcbf43926.
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // crc32_le leaves the final inversion to its caller, so the result here is 0x340bc6d9, the
  // complement of the check value.
  EXPECT_EQ(crc32_le(0xffffffffu, check, sizeof check), ~0xcbf43926u);
  // No bytes leave the seed unchanged, whatever it is.
  EXPECT_EQ(crc32_le(0xffffffffu, check, 0), 0xffffffffu);
  EXPECT_EQ(crc32_le(0, check, 0), 0u);
  // A seed continues a CRC: two halves give the same as the whole.
  const uint8_t data[] = "back to back";
  // The array holds 13 bytes including its terminating zero, split here into 5 and 8.
  const uint32_t half = crc32_le(0xffffffffu, data, 5);
  EXPECT_EQ(crc32_le(half, data + 5, sizeof data - 5), crc32_le(0xffffffffu, data, sizeof data));
}

TEST_F(net_services, byte_rev_table_reverses_every_byte) {
  for (unsigned i = 0; i < 256; ++i) {
    unsigned reversed = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
      if (i & (1u << bit)) reversed |= 0x80u >> bit;
    ASSERT_EQ(byte_rev_table[i], reversed) << i;
  }
  EXPECT_EQ(bitrev32(0x00000001u), 0x80000000u);
  // The byte order turns round along with the bits: the last byte, 0x78, becomes the first, 0x1e.
  EXPECT_EQ(bitrev32(0x12345678u), 0x1e6a2c48u);
}

// Frees the device even when a failed ASSERT leaves the test early. A null device, from a refused
// allocation, is skipped.
struct device_guard {
  net_device* dev;
  explicit device_guard(net_device* d) : dev(d) {}
  ~device_guard() {
    if (dev) free_netdev(dev);
  }
};

// A global, because the allocator takes a plain function pointer that cannot carry a counter.
int setup_calls;
void count_setup(net_device* dev) {
  ++setup_calls;
  ether_setup(dev);
}

TEST_F(net_services, alloc_netdev_mqs_sets_up_a_zeroed_aligned_device) {
  setup_calls = 0;
  device_guard g(alloc_netdev_mqs(100, "eth%d", NET_NAME_UNKNOWN, count_setup, 1, 1));
  net_device* dev = g.dev;
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(setup_calls, 1);
  // Allocation keeps the pattern as it is; no number has been filled in at this point.
  EXPECT_STREQ(dev->name, "eth%d");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(netdev_priv(dev)) % NETDEV_ALIGN, 0u);
  const auto* priv = static_cast<const uint8_t*>(netdev_priv(dev));
  // The private area has to arrive zeroed over the full 100 bytes asked for.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(priv[i], 0);
  EXPECT_EQ(dev->mtu, 1500u);
  EXPECT_EQ(dev->addr_len, 6);
  EXPECT_EQ(dev->hard_header_len, 14);
  EXPECT_EQ(dev->flags, unsigned{IFF_BROADCAST | IFF_MULTICAST});
  EXPECT_EQ(std::vector<uint8_t>(dev->broadcast, dev->broadcast + 6), std::vector<uint8_t>(6, 0xff));
  // An allocated device is listed at once, without being registered.
  EXPECT_EQ(net_devices(), std::vector<net_device*>{dev});
  EXPECT_EQ(netdev_get_tx_queue(dev, 0)->dev, dev);
}

TEST_F(net_services, alloc_netdev_mqs_refuses_what_it_cannot_make) {
  // The three refusals are a negative private size, no transmit queue and a name that does not
  // fit.
  EXPECT_EQ(alloc_netdev_mqs(-1, "eth%d", 0, ether_setup, 1, 1), nullptr);
  EXPECT_EQ(alloc_netdev_mqs(0, "eth%d", 0, ether_setup, 0, 1), nullptr);
  EXPECT_EQ(alloc_netdev_mqs(0, "a-name-far-too-long", 0, ether_setup, 1, 1), nullptr);
  EXPECT_TRUE(net_devices().empty());
}

TEST_F(net_services, free_netdev_of_an_unknown_device_is_a_fault) {
  // Lives on the test's stack and was never allocated, so free_netdev must recognise it as foreign
  // and not release it.
  net_device bogus{};
  free_netdev(&bogus);
  ASSERT_EQ(kernel_faults().size(), 1u);
  // The fault was expected; left in place it would fail TearDown.
  clear_kernel_faults();
}

// Runs each address through both the check and the setter. The multicast, broadcast and all-zero
// addresses must be refused.
TEST_F(net_services, station_address_rules) {
  device_guard g(alloc_netdev_mqs(0, "eth%d", 0, ether_setup, 1, 1));
  net_device* dev = g.dev;
  struct address_case {
    uint8_t address[6];
    int result;
  } cases[] = {
      {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, 0},
      {{0x01, 0x00, 0x5e, 0x00, 0x00, 0x01}, -EADDRNOTAVAIL},
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, -EADDRNOTAVAIL},
      {{0, 0, 0, 0, 0, 0}, -EADDRNOTAVAIL},
  };
  for (const auto& c : cases) {
    sockaddr sa{};
    std::memcpy(sa.sa_data, c.address, 6);
    std::memcpy(dev->dev_addr, c.address, 6);
    EXPECT_EQ(eth_validate_addr(dev), c.result);
    // A marker that shows whether the setter wrote: after a refusal the first byte must still be
    // 0x02, after success it is the new address's 0x00.
    std::memset(dev->dev_addr, 0x02, 6);
    EXPECT_EQ(eth_mac_addr(dev, &sa), c.result);
    EXPECT_EQ(dev->dev_addr[0], c.result ? 0x02 : c.address[0]);
  }
  sockaddr sa{};
  // Gives 00:00:00:00:00:01, a valid address, so the busy answer can only come from the running
  // state.
  sa.sa_data[5] = 1;
  // The running bit is set by hand, which is enough for the setter's check and needs no driver
  // slots.
  dev->state |= 1ul << __LINK_STATE_START;
  EXPECT_EQ(eth_mac_addr(dev, &sa), -EBUSY);
  // With this flag the same call succeeds although the device is still running.
  dev->priv_flags |= IFF_LIVE_ADDR_CHANGE;
  EXPECT_EQ(eth_mac_addr(dev, &sa), 0);
}

// Sends one frame per case through eth_type_trans. In the last two cases the type field holds
// 0x0040, which is below 0x0600 and so is a length; the first two payload bytes then decide,
// 0xffff giving ETH_P_802_3 and 0xaaaa giving ETH_P_802_2.
TEST_F(net_services, eth_type_trans_classifies_and_strips_the_header) {
  device_guard g(alloc_netdev_mqs(0, "eth%d", 0, ether_setup, 1, 1));
  net_device* dev = g.dev;
  const uint8_t own[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  std::memcpy(dev->dev_addr, own, 6);
  struct type_case {
    uint8_t dest0;
    bool own_address;
    uint16_t type;
    uint8_t payload0;
    uint8_t pkt_type;
    uint16_t protocol;  // as a host number, before byte order
  } cases[] = {
      {0x00, true, 0x0800, 0x45, PACKET_HOST, 0x0800},
      {0x00, false, 0x0806, 0x00, PACKET_OTHERHOST, 0x0806},
      {0xff, false, 0x86dd, 0x60, PACKET_BROADCAST, 0x86dd},
      {0x01, false, 0x0800, 0x45, PACKET_MULTICAST, 0x0800},
      {0x00, true, 0x0040, 0xff, PACKET_HOST, ETH_P_802_3},
      {0x00, true, 0x0040, 0xaa, PACKET_HOST, ETH_P_802_2},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> frame(60, 0);
    if (c.own_address) std::memcpy(frame.data(), own, 6);
    else std::memset(frame.data(), c.dest0, 6);
    frame[0] = c.own_address ? own[0] : c.dest0;
    frame[12] = static_cast<uint8_t>(c.type >> 8);
    frame[13] = static_cast<uint8_t>(c.type);
    frame[14] = c.payload0;
    frame[15] = c.payload0;
    sk_buff* skb = make_tx_skb(dev, frame);
    const uint16_t protocol = eth_type_trans(skb, dev);
    // Swaps the bytes by hand, so 0x0800 is expected as 0x0008; the cast drops the bits shifted
    // above 16.
    EXPECT_EQ(protocol, static_cast<uint16_t>(c.protocol >> 8 | c.protocol << 8));
    EXPECT_EQ(skb->pkt_type, c.pkt_type);
    // 60 bytes less the 14-byte header.
    EXPECT_EQ(skb->len, 46u);
    EXPECT_EQ(skb->data, skb->head + 14);
    EXPECT_EQ(skb->mac_header, 0u);
    consume_skb(skb);
  }
}

TEST_F(net_services, socket_buffers_refuse_overfilling_and_double_frees) {
  sk_buff* skb = __netdev_alloc_skb(nullptr, 10, GFP_ATOMIC);
  ASSERT_NE(skb, nullptr);
  // Two of the ten bytes become headroom, so the next eight fill the buffer exactly.
  skb_reserve(skb, 2);
  EXPECT_EQ(skb_put(skb, 8), skb->head + 2);
  EXPECT_EQ(skb->len, 8u);
  // One byte too many: the first of the two faults counted below, with the length left at 8.
  skb_put(skb, 1);
  EXPECT_EQ(skb->len, 8u);
  EXPECT_EQ(live_skbs(), 1u);
  __dev_kfree_skb_any(skb, SKB_CONSUMED);
  EXPECT_EQ(live_skbs(), 0u);
  // The second free passes a stale pointer on purpose, which works because it is only compared
  // with the live set.
  __dev_kfree_skb_any(skb, SKB_CONSUMED);
  EXPECT_EQ(kernel_faults().size(), 2u);
  clear_kernel_faults();
}

TEST_F(net_services, allocation_failures_and_timestamps_follow_the_controls) {
  fail_skb_allocations(2);
  EXPECT_EQ(__netdev_alloc_skb(nullptr, 60, GFP_ATOMIC), nullptr);
  EXPECT_EQ(__netdev_alloc_skb(nullptr, 60, GFP_ATOMIC), nullptr);
  sk_buff* skb = __netdev_alloc_skb(nullptr, 60, GFP_ATOMIC);
  ASSERT_NE(skb, nullptr);
  // A refusal leaves the buffer with the caller, so the same one can be offered again.
  EXPECT_FALSE(skb_defer_rx_timestamp(skb));
  set_rx_timestamp_taking(true);
  EXPECT_TRUE(skb_defer_rx_timestamp(skb));  // and frees it
  // Null is fine here, as the counting functions do not look at the buffer.
  skb_clone_tx_timestamp(nullptr);
  skb_tstamp_tx(nullptr, nullptr);
  int hardware = 0;
  // The call with a hardware stamp must not count, which is why tx_software ends at 1.
  skb_tstamp_tx(nullptr, &hardware);
  const timestamp_counts counts = timestamps();
  EXPECT_EQ(counts.rx_taken, 1u);
  EXPECT_EQ(counts.tx_clone_checks, 1u);
  EXPECT_EQ(counts.tx_software, 1u);
}

// A driver whose transmit slot keeps the last frame and answers as told.
struct fake_driver {
  static inline std::vector<uint8_t> last;
  static inline netdev_tx_t answer = NETDEV_TX_OK;
  static inline int timeouts = 0;
  static inline int rx_modes = 0;
  static netdev_tx_t xmit(sk_buff* skb, net_device*) {
    // Returns before touching the buffer, because a busy answer leaves it with the stack.
    if (answer == NETDEV_TX_BUSY) return NETDEV_TX_BUSY;
    last.assign(skb->data, skb->data + skb->len);
    dev_consume_skb_any(skb);
    return NETDEV_TX_OK;
  }
  static void timeout(net_device*, unsigned) { ++timeouts; }
  static void rx_mode(net_device*) { ++rx_modes; }
};
// Slots not named here are null, so opening and closing have to cope with a device that has no
// open or stop slot.
constexpr net_device_ops fake_ops = {
    .ndo_start_xmit = fake_driver::xmit,
    .ndo_set_rx_mode = fake_driver::rx_mode,
    .ndo_tx_timeout = fake_driver::timeout,
};

net_device* fake_device() {
  net_device* dev = alloc_netdev_mqs(0, "eth%d", 0, ether_setup, 1, 1);
  dev->netdev_ops = &fake_ops;
  // Makes the address 00:00:00:00:00:01; an all-zero one would not pass the address check when the
  // interface is opened.
  dev->dev_addr[5] = 1;
  // In clock ticks; the watchdog test counts against this 50.
  dev->watchdog_timeo = 50;
  return dev;
}

TEST_F(net_services, stack_transmit_hands_over_only_what_the_device_can_take) {
  device_guard g(fake_device());
  net_device* dev = g.dev;
  fake_driver::answer = NETDEV_TX_OK;
  EXPECT_EQ(stack_transmit(dev, std::vector<uint8_t>(60, 1)), not_handed_over);  // not up
  ASSERT_EQ(open_netdev(dev), 0);
  // 1514 is the longest frame allowed, 1500 plus the 14-byte header; one byte more is refused
  // below, as is one byte less than a header.
  EXPECT_EQ(stack_transmit(dev, std::vector<uint8_t>(1514, 2)), NETDEV_TX_OK);
  EXPECT_EQ(fake_driver::last.size(), 1514u);
  EXPECT_EQ(stack_transmit(dev, std::vector<uint8_t>(1515, 2)), not_handed_over);
  EXPECT_EQ(stack_transmit(dev, std::vector<uint8_t>(13, 2)), not_handed_over);
  fake_driver::answer = NETDEV_TX_BUSY;
  // The stack has to free this buffer itself; TearDown would find it alive otherwise.
  EXPECT_EQ(stack_transmit(dev, std::vector<uint8_t>(60, 3)), NETDEV_TX_BUSY);
  netif_stop_queue(dev);
  EXPECT_EQ(stack_transmit(dev, std::vector<uint8_t>(60, 4)), not_handed_over);
  close_netdev(dev);
}

TEST_F(net_services, receive_mode_follows_flags_and_list_while_up) {
  device_guard g(fake_device());
  net_device* dev = g.dev;
  fake_driver::rx_modes = 0;
  // The device is down, so the list is stored without calling the driver.
  set_multicast_addresses(dev, {{0x01, 0x00, 0x5e, 0x00, 0x00, 0x01}});
  EXPECT_EQ(fake_driver::rx_modes, 0);
  ASSERT_EQ(open_netdev(dev), 0);
  EXPECT_EQ(fake_driver::rx_modes, 1);
  set_multicast_addresses(dev, {{0x01, 0x00, 0x5e, 0x00, 0x00, 0x02}, {0x01, 0x00, 0x5e, 0x00, 0x00, 0x03}});
  set_interface_flags(dev, IFF_PROMISC);
  // One call from opening, one from the new list and one from the flags.
  EXPECT_EQ(fake_driver::rx_modes, 3);
  EXPECT_EQ(netdev_mc_count(dev), 2);
  // The caller passed no IFF_UP, yet it has to survive for a running interface, while the flags
  // from ether_setup are replaced.
  EXPECT_EQ(dev->flags, unsigned{IFF_PROMISC | IFF_UP});
  int seen = 0;
  netdev_hw_addr* ha;
  // The addresses end in 2 and 3, so this also checks that the list keeps its order.
  netdev_for_each_mc_addr(ha, dev) EXPECT_EQ(ha->addr[5], 2 + seen++);
  EXPECT_EQ(seen, 2);
  close_netdev(dev);
}

// Steps the clock around a watchdog time of 50 ticks. A timeout needs more than 50 ticks since the
// last transmit start, and a further one needs more than 50 since the previous timeout.
TEST_F(net_services, watchdog_times_out_a_queue_stopped_too_long_once_per_period) {
  reset_clock();
  device_guard g(fake_device());
  net_device* dev = g.dev;
  fake_driver::timeouts = 0;
  ASSERT_EQ(open_netdev(dev), 0);
  const unsigned long tick_us = 1000000 / HZ;
  advance_clock(100 * tick_us);
  EXPECT_EQ(run_tx_watchdog(), 0u) << "queue running";
  netif_stop_queue(dev);  // the last start is now
  advance_clock(50 * tick_us);
  EXPECT_EQ(run_tx_watchdog(), 0u) << "exactly the watchdog time is not yet too long";
  advance_clock(tick_us);
  EXPECT_EQ(run_tx_watchdog(), 1u);
  // No time has passed since the timeout, so the same stop is not reported twice.
  EXPECT_EQ(run_tx_watchdog(), 0u);
  advance_clock(51 * tick_us);
  EXPECT_EQ(run_tx_watchdog(), 1u);
  // Counts as a fresh transmit start, so the 50 ticks that follow are again not too long, although
  // the queue is still stopped.
  netif_trans_update(dev);
  advance_clock(50 * tick_us);
  EXPECT_EQ(run_tx_watchdog(), 0u);
  EXPECT_EQ(fake_driver::timeouts, 2);
  close_netdev(dev);
  advance_clock(100 * tick_us);
  EXPECT_EQ(run_tx_watchdog(), 0u) << "not running";
}

TEST_F(net_services, queue_state_is_one_atomic_bit_and_the_last_start) {
  reset_clock();
  device_guard g(fake_device());
  net_device* dev = g.dev;
  netdev_queue* queue = netdev_get_tx_queue(dev, 0);
  // Fills neighbouring bits to show that stopping and waking change bit 0 alone: 0xf0 to 0xf1 and
  // back.
  queue->state = 0xf0;
  advance_clock(4000);
  netif_stop_queue(dev);
  EXPECT_EQ(queue->state, 0xf1ul);
  // Stopping the queue also records the current tick as the last start, from which the watchdog
  // measures.
  EXPECT_EQ(dev_trans_start(dev), jiffies);
  netif_wake_queue(dev);
  EXPECT_EQ(queue->state, 0xf0ul);
}

}  // namespace
}  // namespace host
