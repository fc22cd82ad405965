// Allocation and setup, chip initialisation, the multicast filter, statistics,
// open and close, and what the module registers.
#include <gmock/gmock.h>

#include <array>
#include <cstring>
#include <set>

#include "vanta_fixture.h"

namespace host::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using access = vanta_nic::access;

// Register writes as the controller sees them, tracking the page that each
// command write selects.
class write_list {
 public:
  // The entry is stored under the page in force before the write, and only then does an offset 0
  // write move to a new page. So w(0, 0x61) is itself recorded on the old page, and the writes
  // after it on page 0x61 >> 6 = 1.
  write_list& w(uint8_t offset, uint8_t value) {
    list_.push_back({true, page_, offset, 8, value});
    if (offset == 0) page_ = value >> 6;
    return *this;
  }
  const std::vector<access>& list() const { return list_; }

 private:
  std::vector<access> list_;
  // A new list assumes the chip is on page 0. The driver sequences modelled below return there, so
  // an expected list can start afresh after any of them.
  uint8_t page_ = 0;
};

// Reads and accesses at offset 0x10 and above are dropped, so comparisons pin the order and values
// of register writes but say nothing of reads in between.
std::vector<access> register_writes(const vanta_nic& nic) {
  std::vector<access> out;
  for (const auto& a : nic.accesses())
    if (a.write && a.offset < 0x10) out.push_back(a);
  return out;
}

// Appends the writes of one chip initialisation, in order. With start false the sequence ends
// after the return to page 0, which is what close is expected to produce.
void add_init(write_list& w, const uint8_t (&station)[6], uint8_t data_config, bool start) {
  w.w(0, 0x21).w(14, data_config).w(10, 0).w(11, 0).w(12, 0x20).w(13, 0x02);
  // Register 3 gets the last ring page, not ring_first. Making it equal to the current page is how
  // the statistics test below produces a ring with no room.
  w.w(4, tx_first).w(1, ring_first).w(3, ring_end - 1).w(2, ring_end).w(7, 0xff).w(15, 0x00);
  w.w(0, 0x61);
  // The station bytes sit at offsets 1 to 6 of page 1, so byte i goes to offset 1 + i. The same
  // offsets on page 0 are the ring registers written just above, hence the page switch first.
  for (int i = 0; i < 6; ++i) w.w(static_cast<uint8_t>(1 + i), station[i]);
  // Offset 7 is still on page 1 here and takes ring_first, while the 0xff written to offset 7
  // earlier went to a different register on page 0.
  w.w(7, ring_first).w(0, 0x21);
  if (start) w.w(7, 0xff).w(15, 0x3f).w(0, 0x22).w(13, 0x00).w(12, 0x04);
}

// Appends one receive-mode update. It starts and ends on page 0, so it can follow add_init or
// another add_filter directly.
void add_filter(write_list& w, const std::array<uint8_t, 8>& filter, uint8_t rx_config) {
  w.w(12, 0x04).w(0, 0x60);
  // Filter byte i goes to offset 8 + i of page 1. The last four land on offsets 12 to 15, which on
  // page 0 are the configuration registers that add_init writes, so a wrong page would overwrite
  // those.
  for (int i = 0; i < 8; ++i) w.w(static_cast<uint8_t>(8 + i), filter[i]);
  w.w(0, 0x20).w(12, rx_config);
}

using setup_test = vanta_test;

TEST_F(setup_test, open_initialises_the_chip_in_order_then_applies_the_receive_mode) {
  bring_up();
  nic_a().clear_accesses();
  ei(a)->irq_masked = 1;  // open starts with the flag clear, whatever left it set
  ASSERT_EQ(open_netdev(a), 0);
  EXPECT_FALSE(ei(a)->irq_masked);
  write_list expected;
  add_init(expected, station_a, 0x48, true);
  add_filter(expected, {}, 0x04);  // inside the open slot
  add_filter(expected, {}, 0x04);  // the stack's receive-mode call after it
  EXPECT_EQ(register_writes(nic_a()), expected.list());
  // The last command write was 0x20, with both low bits zero, so this holds only if the controller
  // keeps the started state that the earlier 0x22 gave it.
  EXPECT_EQ(nic_a().command() & 0x03, 0x02);
  // Set by the page 0 write to offset 15. The filter's last byte also goes to offset 15, but on
  // page 1, and must not disturb it.
  EXPECT_EQ(nic_a().imr(), 0x3f);
  EXPECT_FALSE(netif_queue_stopped(a));
  EXPECT_EQ(ei(a)->ring_read_page, ring_first);

  nic_a().clear_accesses();
  close_netdev(a);
  // Close repeats the initialisation without its start part, and no filter writes follow.
  write_list stopped;
  add_init(stopped, station_a, 0x48, false);
  EXPECT_EQ(register_writes(nic_a()), stopped.list());
  EXPECT_TRUE(netif_queue_stopped(a));
  EXPECT_EQ(dev_trans_start(a), jiffies);
}

// The base value is 0x48. A wide bus adds 0x01 and big-endian order adds 0x02, giving 0x4b for
// both. Byte order counts only on a wide bus, so the narrow big-endian case stays at 0x48.
TEST_F(setup_test, data_configuration_follows_bus_width_and_byte_order) {
  struct bus_case {
    bool wide, big;
    uint8_t data_config;
  } cases[] = {{false, false, 0x48}, {true, false, 0x49}, {true, true, 0x4b}, {false, true, 0x48}};
  bring_up();
  // The initialisation is called directly, so the two flags can be changed between calls without
  // opening the device.
  auto* init = library<void(net_device*, int)>("NSvanta_init");
  for (const auto& c : cases) {
    ei(a)->wide_bus = c.wide;
    ei(a)->big_endian = c.big;
    nic_a().clear_accesses();
    init(a, 0);
    EXPECT_EQ(nic_a().dcr(), c.data_config) << c.wide << c.big;
  }
}

TEST_F(setup_test, station_address_read_back_needs_the_probe_class_and_goes_on) {
  bring_up("msg_enable=2");
  ASSERT_EQ(ei(a)->msg_enable, 0x03u);
  // The board garbles station byte 3 right after it is written.
  nic_a().after_access = [&] {
    // Offset 4 of page 1 holds station byte 4 - 1 = 3, which is the index the log message must
    // name.
    const auto& last = nic_a().accesses().back();
    if (last.write && last.page == 1 && last.offset == 4) nic_a().write(4, 0xee);
  };
  // Every other class on: only the probe class reads the address back.
  for (uint32_t mask : {0x0003u, 0x7fffffffu & ~0x0002u}) {
    SCOPED_TRACE(mask);
    ei(a)->msg_enable = mask;
    const bool probe = mask & 0x0002;
    clear_kernel_log();
    nic_a().clear_accesses();
    ASSERT_EQ(open_netdev(a), 0);
    unsigned read_backs = 0;
    for (const auto& access : nic_a().accesses())
      read_backs += !access.write && access.page == 1 && access.offset >= 1 && access.offset <= 6;
    EXPECT_EQ(read_backs, probe ? 6u : 0u);
    // An octal escape takes at most three digits, so the string starts with byte 1 followed by the
    // character '3', the kernel's prefix for an error message.
    EXPECT_EQ(kernel_log().find("\0013eth0: Hw. address read/write mismap 3\n") != std::string::npos, probe);
    EXPECT_THAT(kernel_log(), Not(HasSubstr("mismap 2")));
    // The last byte is still written correctly, so a mismatch at byte 3 does not cut the address
    // loop short.
    EXPECT_EQ(nic_a().station(5), station_a[5]);
    close_netdev(a);
  }
  // The hook would otherwise go on garbling station writes after the loop.
  nic_a().after_access = nullptr;
}

// One receive mode: the group list and extra interface flags going in, the filter bytes and the
// final value of register 12 coming out.
struct filter_case {
  const char* name;
  std::vector<std::array<uint8_t, 6>> list;
  unsigned flags;
  std::array<uint8_t, 8> filter;
  uint8_t rx_config;
};

TEST_F(setup_test, multicast_filter_and_receive_configuration) {
  const std::array<uint8_t, 8> ones = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  // Register 12 is 0x04 with nothing to listen for. Groups or all-multicast add 0x08, and
  // promiscuous mode adds 0x10 on top. The all-hosts group hashes to bit 31, which is byte 31 / 8
  // = 3, bit 7, or 0x80. In the last case the flag overrides the list and gives all ones.
  const filter_case cases[] = {
      {"empty", {}, 0, {}, 0x04},
      {"all-hosts group", {{0x01, 0x00, 0x5e, 0x00, 0x00, 0x01}}, 0, {0, 0, 0, 0x80, 0, 0, 0, 0}, 0x0c},
      {"all-multicast", {}, IFF_ALLMULTI, ones, 0x0c},
      {"promiscuous", {{0x01, 0x00, 0x5e, 0x00, 0x00, 0x01}}, IFF_PROMISC, ones, 0x1c},
  };
  bring_up();
  ASSERT_EQ(open_netdev(a), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_interface_flags(a, IFF_BROADCAST | IFF_MULTICAST | c.flags);
    // Cleared after the flags are set, so that only the writes caused by the address list are
    // compared.
    nic_a().clear_accesses();
    set_multicast_addresses(a, c.list);
    write_list expected;
    add_filter(expected, c.filter, c.rx_config);
    EXPECT_EQ(register_writes(nic_a()), expected.list());
    // The driver's own copy of the filter must agree with what it wrote to the chip.
    EXPECT_EQ(std::memcmp(ei(a)->mcast_filter, c.filter.data(), 8), 0);
  }
}

TEST_F(setup_test, every_filter_bit_matches_the_controllers_own_hash) {
  bring_up();
  open_both();
  // Each group address must set exactly the bit under which the controller
  // looks it up, so that the controller accepts it.
  std::set<unsigned> seen;
  // Walks the low two address bytes until all 64 hash values have turned up. The cap of 4096 ends
  // the loop if some value is never reached, and the size check after it then fails.
  for (unsigned last = 0; seen.size() < 64 && last < 4096; ++last) {
    const std::array<uint8_t, 6> group = {0x01, 0x00, 0x5e, 0x00, static_cast<uint8_t>(last >> 8),
                                          static_cast<uint8_t>(last)};
    const unsigned index = vanta_nic::multicast_hash(group.data());
    // A hash value already tried is skipped, so each filter bit is tested once.
    if (!seen.insert(index).second) continue;
    set_multicast_addresses(b, {group});
    // All eight bytes are compared, so the bit left by the previous group must be gone as well.
    // Index 31 expects 0x80 in byte 3 and zero elsewhere.
    for (unsigned i = 0; i < 8; ++i)
      ASSERT_EQ(nic_b().multicast_filter(i), i == index / 8 ? 1u << (index % 8) : 0u) << index;
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST_F(setup_test, group_frames_reach_a_device_only_when_it_listens) {
  bring_up();
  open_both();
  nic_a().set_auto_complete(true);
  const uint8_t group[6] = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01};
  const uint8_t broadcast[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  // Sent before b joins the group, so it must not arrive. The last argument tells the frames
  // apart, and the comparison below shows that the second one got through.
  EXPECT_EQ(stack_transmit(a, frame_to(group, 100, 1)), NETDEV_TX_OK);
  set_multicast_addresses(b, {{0x01, 0x00, 0x5e, 0x00, 0x00, 0x01}});
  EXPECT_EQ(stack_transmit(a, frame_to(group, 100, 2)), NETDEV_TX_OK);
  EXPECT_EQ(stack_transmit(a, frame_to(broadcast, 100, 3)), NETDEV_TX_OK);
  const auto frames = take_received_frames(b);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].bytes, frame_to(group, 100, 2));
  EXPECT_EQ(frames[0].pkt_type, PACKET_MULTICAST);
  EXPECT_EQ(frames[1].pkt_type, PACKET_BROADCAST);
  // The broadcast frame is counted here too, so the total is 2 although one group frame arrived.
  EXPECT_EQ(b->stats.multicast, 2u);
}

struct mask_case {
  const char* arguments;
  uint32_t mask;
};

class message_mask_test : public vanta_test, public ::testing::WithParamInterface<mask_case> {};

// A value n from 1 to 31 gives the n lowest bits, so 3 becomes 0x7, and 0 gives no bits. Values
// outside 0 to 31 fall back to the default 0xc3.
TEST_P(message_mask_test, parameter_gives_the_message_mask) {
  bring_up(GetParam().arguments);
  EXPECT_EQ(ei(a)->msg_enable, GetParam().mask);
  EXPECT_EQ(ei(b)->msg_enable, GetParam().mask);
  // The banner hangs on bit 0 of the mask. The default 0xc3 has that bit, so out-of-range values
  // print it as well.
  const bool banner = GetParam().mask & 0x0001;
  // Printed for the first device only: once per module lifetime.
  const std::string log = kernel_log();
  const std::string banner_text = "\0016vanta.cc:v1.10cvs 9/23/94";
  const size_t first = log.find(banner_text);
  EXPECT_EQ(first != std::string::npos, banner) << log;
  if (banner) {
    EXPECT_EQ(log.find(banner_text, first + 1), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(values, message_mask_test,
                         ::testing::Values(mask_case{"", 0}, mask_case{"msg_enable=0", 0},
                                           mask_case{"msg_enable=-1", 0xc3}, mask_case{"msg_enable=32", 0xc3},
                                           mask_case{"msg_enable=1000", 0xc3}, mask_case{"msg_enable=1", 0x1},
                                           mask_case{"msg_enable=3", 0x7},
                                           mask_case{"msg_enable=31", 0x7fffffff}),
                         [](const auto& info) {
                           // Test names must be non-empty, unique and made of letters, digits and
                           // underscores. Replacing both characters keeps -1 and 1 apart, as
                           // msg_enable__1 and msg_enable_1.
                           std::string name = info.param.arguments[0] ? info.param.arguments : "none";
                           for (char& c : name)
                             if (c == '=' || c == '-') c = '_';
                           return name;
                         });

// The library module stays loaded while a third device is allocated and the board module is
// reloaded, and neither may print the banner again. Reloading the library itself starts the count
// afresh.
TEST_F(setup_test, banner_counter_lives_as_long_as_the_module) {
  bring_up("msg_enable=1");
  auto* alloc = library<net_device*(int)>("__alloc_ei_netdev");
  net_device* third = alloc(16);
  ASSERT_NE(third, nullptr);
  free_netdev(third);
  ASSERT_TRUE(unload_module("vanta_board").ok());
  ASSERT_TRUE(load_module(VANTA_BOARD_KO, "io0=0x300 irq0=5").ok());
  const std::string banner = "vanta.cc:v1.10cvs";
  const std::string log = kernel_log();
  // The first and last match coincide when the text does not occur twice.
  EXPECT_EQ(log.find(banner), log.rfind(banner));

  // The board module goes first because it uses the library's exports.
  ASSERT_TRUE(unload_module("vanta_board").ok());
  ASSERT_TRUE(unload_module("vanta").ok());
  // Without this the banner from the first load would satisfy the check below.
  clear_kernel_log();
  ASSERT_TRUE(load_module(VANTA_KO, "msg_enable=1").ok());
  ASSERT_TRUE(load_module(VANTA_BOARD_KO, "io0=0x300 irq0=5").ok());
  EXPECT_THAT(kernel_log(), HasSubstr(banner));
  // Both pointers date from before the unloads and must not be used again.
  a = b = nullptr;
}

TEST_F(setup_test, allocation_sizes_the_private_area_and_installs_the_operations) {
  bring_up();
  auto* alloc = library<net_device*(int)>("__alloc_ei_netdev");
  const auto* ops = library<const net_device_ops>("ei_netdev_ops");
  // The argument is the number of bytes the board wants after the library's own record in the
  // private area.
  net_device* dev = alloc(100);
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(dev->netdev_ops, ops);
  // Still the name template, since the number is filled in at registration. The device was never
  // registered, so free_netdev alone disposes of it.
  EXPECT_STREQ(dev->name, "eth%d");
  EXPECT_EQ(dev->_tx[0].dev, dev);
  EXPECT_EQ(dev->num_tx_queues, 1u);
  // The board's bytes after the record are there and zeroed.
  const auto* board_bytes = reinterpret_cast<const uint8_t*>(ei(dev) + 1);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(board_bytes[i], 0);
  free_netdev(dev);
  // A negative size and one too large to add to the record must both give null, and the device
  // list still holds just the two from bring_up.
  EXPECT_EQ(alloc(-1), nullptr);
  EXPECT_EQ(alloc(INT32_MAX), nullptr);
  EXPECT_EQ(net_devices().size(), 2u);
}

TEST_F(setup_test, operations_table_slots) {
  bring_up();
  const auto* ops = library<const net_device_ops>("ei_netdev_ops");
  // The slots are compared as plain addresses with the exports, which are looked up by name and
  // carry no type.
  EXPECT_EQ(reinterpret_cast<void*>(ops->ndo_open), find_module_export("ei_open"));
  EXPECT_EQ(reinterpret_cast<void*>(ops->ndo_stop), find_module_export("ei_close"));
  EXPECT_EQ(reinterpret_cast<void*>(ops->ndo_start_xmit), find_module_export("ei_start_xmit"));
  EXPECT_EQ(reinterpret_cast<void*>(ops->ndo_set_rx_mode), find_module_export("ei_set_multicast_list"));
  EXPECT_EQ(ops->ndo_set_mac_address, eth_mac_addr);
  EXPECT_EQ(ops->ndo_validate_addr, eth_validate_addr);
  EXPECT_EQ(reinterpret_cast<void*>(ops->ndo_tx_timeout), find_module_export("ei_tx_timeout"));
  EXPECT_EQ(reinterpret_cast<void*>(ops->ndo_get_stats), find_module_export("ei_get_stats"));
  EXPECT_EQ(reinterpret_cast<void*>(ops->ndo_poll_controller), find_module_export("ei_poll"));
  // These operations are deliberately pinned as empty, so filling one in has to be matched by a
  // change here.
  EXPECT_EQ(ops->ndo_init, nullptr);
  EXPECT_EQ(ops->ndo_uninit, nullptr);
  EXPECT_EQ(ops->ndo_get_stats64, nullptr);
  EXPECT_EQ(ops->ndo_change_carrier, nullptr);
  for (const char* name : {"NSvanta_init", "ei_interrupt", "__alloc_ei_netdev"})
    EXPECT_NE(find_module_export(name), nullptr) << name;
}

// Even with the highest valid message level, loading is silent: the banner belongs to the first
// device allocation, and no board module is loaded here.
TEST_F(setup_test, load_and_unload_print_nothing) {
  ASSERT_TRUE(load_module(VANTA_KO, "msg_enable=31").ok());
  ASSERT_TRUE(unload_module("vanta").ok());
  EXPECT_EQ(kernel_log(), "");
}

TEST_F(setup_test, open_keeps_a_positive_watchdog_time_and_replaces_others) {
  bring_up();
  for (int given : {0, -5, 30}) {
    // Set again on each pass because open stores its replacement in the same field: 0 and -5
    // become 50, while 30 stays.
    a->watchdog_timeo = given;
    ASSERT_EQ(open_netdev(a), 0);
    EXPECT_EQ(a->watchdog_timeo, given > 0 ? given : 50);
    close_netdev(a);
  }
}

TEST_F(setup_test, statistics_add_the_tallies_only_of_a_running_device) {
  bring_up();
  auto* get_stats = library<net_device_stats*(net_device*)>("ei_get_stats");
  open_both();
  for (int i = 0; i < 3; ++i) nic_b().receive_alignment_error();
  for (int i = 0; i < 2; ++i) nic_b().receive_crc_error();
  nic_b().set_auto_complete(false);
  // A ring with no room: the frame is missed.
  nic_b().write(3, nic_b().current_page());
  // Addressed to b's own station, so the frame is missed for want of room and not dropped by
  // address.
  nic_b().receive(frame_to(station_b, 60));
  EXPECT_EQ(get_stats(b), &b->stats);
  EXPECT_EQ(b->stats.rx_frame_errors, 3u);
  EXPECT_EQ(b->stats.rx_crc_errors, 2u);
  EXPECT_EQ(b->stats.rx_missed_errors, 1u);
  // The second call adds to the same totals, so they stay at 3 only because reading the tallies
  // cleared them.
  get_stats(b);
  EXPECT_EQ(b->stats.rx_frame_errors, 3u) << "the tallies reset when read";

  close_netdev(b);
  nic_b().clear_accesses();
  // Copied after the close, so that only the call under test could change it. For a stopped device
  // that call must neither touch the chip nor alter a counter.
  const net_device_stats before = b->stats;
  EXPECT_EQ(get_stats(b), &b->stats);
  EXPECT_TRUE(nic_b().accesses().empty());
  EXPECT_EQ(std::memcmp(&before, &b->stats, sizeof before), 0);
}

TEST_F(setup_test, message_level_parameter_is_shown_read_only) {
  bring_up("msg_enable=5");
  const auto parameters = module_parameters("vanta");
  ASSERT_EQ(parameters.size(), 1u);
  EXPECT_EQ(parameters[0].name, "msg_enable");
  // The parameter shows the number as given, not the message mask derived from it.
  EXPECT_EQ(parameters[0].value, "5");
  EXPECT_EQ(parameters[0].mode, 0444);
  EXPECT_EQ(module_info("vanta", "parm"),
            std::vector<std::string>{"msg_enable:Debug message level (see orvik/netdevice for bitmap)"});
}

// Fills the members reserved for the board with patterns, then runs open, transmit, receive,
// timeout and close, and checks that each pattern survived.
TEST_F(setup_test, library_leaves_the_boards_members_alone) {
  bring_up("msg_enable=31");
  ei_priv* e = ei(a);
  // Filled before the open, so that the open is covered as well.
  for (auto& w : e->board_words) w = 0x5a5a5a5a;
  for (auto& w : e->board_state) w = 0xa5a5a5a5;
  e->board_bytes[0] = e->board_bytes[1] = 0x77;
  e->board_word = 0x12345678;
  e->board_bit0 = 1;
  e->board_bit5 = 1;
  open_both();
  nic_a().set_auto_complete(true);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(stack_transmit(a, frame_to(station_b, 100 + i)), NETDEV_TX_OK);
    nic_a().receive(frame_to(station_a, 200 + i));
  }
  // Called directly instead of waiting for the watchdog to expire.
  a->netdev_ops->ndo_tx_timeout(a, 0);
  close_netdev(a);
  // The record is still readable here because close stops the device without freeing it.
  for (auto w : e->board_words) EXPECT_EQ(w, 0x5a5a5a5aul);
  for (auto w : e->board_state) EXPECT_EQ(w, 0xa5a5a5a5ul);
  EXPECT_EQ(e->board_bytes[0], 0x77);
  EXPECT_EQ(e->board_bytes[1], 0x77);
  EXPECT_EQ(e->board_word, 0x12345678ul);
  EXPECT_EQ(e->board_bit0, 1);
  EXPECT_EQ(e->board_bit5, 1);
  // Shows that the receive path really ran during the test and handled all 20 frames.
  EXPECT_EQ(take_received_frames(a).size(), 20u);
}

// Pins the position of each flag within the byte, so reordering the bit fields fails here.
TEST_F(setup_test, flag_bits_share_one_byte_in_their_order) {
  bring_up();
  ei_priv* e = ei(a);
  const auto* byte = reinterpret_cast<const uint8_t*>(e) + ei_priv_flag_byte;
  const uint8_t base = *byte;
  e->wide_bus = 1;
  // The exclusive or shows which bits changed from base, whatever else the byte holds. Each flag
  // must be clear at the start and is cleared again before the next, so one bit differs at a time.
  EXPECT_EQ(*byte ^ base, 0x02);
  e->wide_bus = 0;
  e->big_endian = 1;
  EXPECT_EQ(*byte ^ base, 0x04);
  e->big_endian = 0;
  e->txing = 1;
  EXPECT_EQ(*byte ^ base, 0x08);
  e->txing = 0;
  e->irq_masked = 1;
  EXPECT_EQ(*byte ^ base, 0x10);
  e->irq_masked = 0;
}

TEST_F(setup_test, debug_sites_are_registered_under_their_routines_and_off) {
  bring_up();
  struct site {
    const char* function;
    const char* format;
  } expected[] = {
      {"ei_rx_overrun", "Receiver overrun\n"},
      {"ei_receive", "bogus packet size: %d, status=%#2x nxpg=%#2x\n"},
      {"__ei_interrupt", "interrupt(isr=%#2.2x)\n"},
      {"__ei_start_xmit", "idle transmitter tx2=%d, lasttx=%d, txing=%d\n"},
      {"__ei_start_xmit", "idle transmitter, tx1=%d, lasttx=%d, txing=%d\n"},
      {"__ei_start_xmit", "No Tx buffers free! tx1=%d tx2=%d last=%d\n"},
      {"__ei_tx_timeout", "Tx timed out, %s TSR=%#2x, ISR=%#2x, t=%d\n"},
  };
  std::vector<debug_site_info> sites;
  for (const auto& s : debug_sites())
    if (s.module == "vanta") sites.push_back(s);
  // Together with the search below this makes the match exact: the formats all differ, so equal
  // counts and every format found leave no extra site. Order does not matter.
  ASSERT_EQ(sites.size(), std::size(expected));
  for (const auto& e : expected) {
    bool found = false;
    for (const auto& s : sites) {
      if (s.format != e.format) continue;
      found = true;
      // Some sites belong to the routines with leading underscores, not to the exported names that
      // the operations table points to.
      EXPECT_EQ(s.function, e.function);
      EXPECT_EQ(s.file, "drivers/net/ethernet/vanta/libvanta");
      EXPECT_FALSE(s.on);
    }
    EXPECT_TRUE(found) << e.format;
  }
}

}  // namespace
}  // namespace host::testing
