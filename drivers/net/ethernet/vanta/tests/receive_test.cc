// The interrupt service, the receive-ring walk and the overrun recovery.
#include <gmock/gmock.h>
#include <orvik/interrupt.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "vanta_fixture.h"

namespace host::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using access = vanta_nic::access;

using receive_test = vanta_test;

// Writes a ring header and frame bytes straight into card memory, wrapping
// at the ring's end as the controller does.
void plant_frame(vanta_nic& nic, const ei_priv* e, uint8_t page, uint8_t status, uint8_t next, uint16_t count,
                 const std::vector<uint8_t>& bytes = {}) {
  uint8_t* memory = nic.memory();
  size_t at = page * 256u;
  const auto put = [&](uint8_t byte) {
    memory[at++] = byte;
    if (at == e->ring_end_page * 256u) at = e->ring_first_page * 256u;
  };
  put(status);
  put(next);
  put(static_cast<uint8_t>(count));
  put(static_cast<uint8_t>(count >> 8));
  for (uint8_t byte : bytes) put(byte);
}

size_t index_of(const std::vector<access>& log, const access& wanted) {
  return static_cast<size_t>(std::find(log.begin(), log.end(), wanted) - log.begin());
}

std::vector<std::vector<uint8_t>> frame_bytes(const std::vector<received_frame>& frames) {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& f : frames) out.push_back(f.bytes);
  return out;
}

TEST_F(receive_test, frame_lengths_at_the_ethernet_limits) {
  bring_up("msg_enable=12");
  open_both();
  debug_on("bogus packet size");
  struct length_case {
    size_t length;
    bool delivered;
  } cases[] = {{60, true}, {1518, true}, {59, false}, {1519, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const net_device_stats before = b->stats;
    clear_kernel_log();
    const auto frame = frame_to(station_b, c.length, static_cast<unsigned>(c.length));
    nic_b().receive(frame);
    const auto frames = take_received_frames(b);
    if (c.delivered) {
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ(frames[0].bytes, frame);
      EXPECT_EQ(b->stats.rx_bytes - before.rx_bytes, c.length);
      EXPECT_EQ(b->stats.rx_packets - before.rx_packets, 1u);
    } else {
      EXPECT_TRUE(frames.empty());
      EXPECT_EQ(b->stats.rx_length_errors - before.rx_length_errors, 1u);
      EXPECT_EQ(b->stats.rx_errors - before.rx_errors, 1u);
      // The message gives the ring count, header included.
      EXPECT_THAT(kernel_log(), HasSubstr("bogus packet size: " + std::to_string(c.length + 4) + ","));
    }
    // The walk moved past the frame either way.
    EXPECT_EQ(ei(b)->ring_read_page, nic_b().current_page());
  }
}

struct next_page_case {
  uint8_t next;
  bool passes;
  uint8_t read_page_after;
  bool notice;
};

class next_page_test : public vanta_test, public ::testing::WithParamInterface<next_page_case> {};

// A ring of pages 0x46 to 0x5f (26 pages) and a frame of count 300 at page
// 0x5f, so that e = 0x61.
TEST_P(next_page_test, next_page_check) {
  const auto& c = GetParam();
  bring_up();
  ei(b)->tx_first_page = 0x34;
  ei(b)->ring_first_page = 0x46;
  ei(b)->ring_end_page = 0x60;
  open_both();
  disable_irq(irq_b);
  const auto frame = frame_to(station_b, 296, 9);
  plant_frame(nic_b(), ei(b), 0x5f, 0x01, c.next, 300, frame);
  nic_b().write(3, 0x5e);
  ei(b)->ring_read_page = 0x5f;
  // The controller's write page: where the walk is to stop.
  const uint8_t rxing = c.passes ? c.read_page_after : 0x50;
  nic_b().set_current_page(rxing);
  nic_b().raise_status(0x01);
  enable_irq(irq_b);

  const auto frames = take_received_frames(b);
  if (c.passes) {
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, frame);
    EXPECT_EQ(b->stats.rx_errors, 0u);
  } else {
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(b->stats.rx_errors, 1u);
  }
  EXPECT_EQ(ei(b)->ring_read_page, rxing);
  EXPECT_EQ(nic_b().boundary(), static_cast<uint8_t>(rxing - 1));
  EXPECT_EQ(kernel_log().find("next frame inconsistency") != std::string::npos, c.notice) << kernel_log();
}

INSTANTIATE_TEST_SUITE_P(
    pages, next_page_test,
    ::testing::Values(next_page_case{0x61, true, 0x46, true}, next_page_case{0x62, true, 0x46, true},
                      next_page_case{0x47, true, 0x47, false}, next_page_case{0x48, true, 0x48, false},
                      next_page_case{0x46, false, 0, false}, next_page_case{0x49, false, 0, false},
                      next_page_case{0x60, false, 0, false}, next_page_case{0x63, false, 0, false}),
    [](const auto& info) { return "next_" + std::to_string(info.param.next); });

TEST_F(receive_test, next_page_below_the_ring_restarts_at_its_first_page) {
  // Near the ring's first page, e - n lies below the ring and passes the check.
  bring_up();
  ei(b)->tx_first_page = 0x34;
  ei(b)->ring_first_page = 0x46;
  ei(b)->ring_end_page = 0x60;
  open_both();
  disable_irq(irq_b);
  const auto frame = frame_to(station_b, 296, 3);
  plant_frame(nic_b(), ei(b), 0x47, 0x01, 0x49 - 26, 300, frame);
  nic_b().write(3, 0x46);
  ei(b)->ring_read_page = 0x47;
  // The controller's page is the ring's first, the last page round the ring
  // from 0x47: the restart does not step past it.
  nic_b().set_current_page(0x46);
  nic_b().raise_status(0x01);
  enable_irq(irq_b);
  EXPECT_EQ(frame_bytes(take_received_frames(b)), std::vector<std::vector<uint8_t>>{frame});
  EXPECT_THAT(kernel_log(), HasSubstr("\0015eth1: next frame inconsistency, 0x2f\n"));
  EXPECT_EQ(b->stats.rx_errors, 0u);
  EXPECT_EQ(ei(b)->ring_read_page, 0x46);
  EXPECT_EQ(nic_b().boundary(), 0x45);
}

// Board b with a ring of its own, and frames of one ring page each that
// the controller stores and the driver takes at once.
class ring_fault_test : public vanta_test {
 protected:
  void open_with_ring(uint8_t tx_first_page, uint8_t first, uint8_t end) {
    bring_up();
    ei(b)->tx_first_page = tx_first_page;
    ei(b)->ring_first_page = first;
    ei(b)->ring_end_page = end;
    open_both();
  }

  std::vector<std::vector<uint8_t>> receive_frames(unsigned count) {
    std::vector<std::vector<uint8_t>> sent;
    for (unsigned i = 0; i < count; ++i, ++serial) {
      sent.push_back(frame_to(station_b, 60 + serial % 180, serial));
      nic_b().receive(sent.back());
    }
    return sent;
  }

  // A header at the controller's current page, as no working controller
  // writes it; the controller then stands at `current` and the walk runs.
  void plant_at_current_page(uint8_t status, uint8_t next, uint16_t count, uint8_t current,
                             const std::vector<uint8_t>& bytes = {}) {
    plant_frame(nic_b(), ei(b), nic_b().current_page(), status, next, count, bytes);
    walk_with_current_page(current);
  }

  void walk_with_current_page(uint8_t current) {
    disable_irq(irq_b);
    nic_b().set_current_page(current);
    nic_b().raise_status(0x01);
    enable_irq(irq_b);
  }

  // Twenty good frames after the fault: each is handed up once, in order,
  // after `first`, and nothing else is. Frames handed up are shown by their
  // place among those expected, -1 for any other.
  void expect_the_next_twenty_frames(const std::vector<std::vector<uint8_t>>& first = {}) {
    auto expected = first;
    for (auto& frame : receive_frames(20)) expected.push_back(std::move(frame));
    std::vector<int> places, wanted;
    for (const auto& frame : take_received_frames(b)) {
      const auto found = std::find(expected.begin(), expected.end(), frame.bytes);
      places.push_back(found == expected.end() ? -1 : static_cast<int>(found - expected.begin()));
    }
    for (size_t i = 0; i < expected.size(); ++i) wanted.push_back(static_cast<int>(i));
    EXPECT_EQ(places, wanted);
    EXPECT_EQ(ei(b)->ring_read_page, nic_b().current_page());
  }

  unsigned serial = 0;
};

struct standstill_case {
  const char* what;
  uint8_t tx_first_page, ring_first_page, ring_end_page;
  unsigned frames_before;  // where the header lies: this many pages into the ring
  uint16_t count;
  uint8_t next;
};

class standstill_test : public ring_fault_test, public ::testing::WithParamInterface<standstill_case> {};

// A next page that passes the check but would set the walk on the header's
// own page again: the ring is given up to the controller's page, once.
TEST_P(standstill_test, next_page_that_does_not_move_the_walk_gives_the_ring_up) {
  const auto& c = GetParam();
  open_with_ring(c.tx_first_page, c.ring_first_page, c.ring_end_page);
  receive_frames(c.frames_before);
  take_received_frames(b);
  const uint8_t this_frame = nic_b().current_page();
  ASSERT_EQ(this_frame, c.ring_first_page + c.frames_before);
  std::vector<uint8_t> bytes;
  if (c.count >= 64 && c.count <= 1522) bytes = frame_to(station_b, c.count - 4u, 99);
  plant_at_current_page(0x01, c.next, c.count, static_cast<uint8_t>(this_frame + 1), bytes);
  expect_the_next_twenty_frames();
  EXPECT_EQ(b->stats.rx_errors, 1u);
  EXPECT_EQ(b->stats.rx_length_errors, 0u);
  EXPECT_EQ(b->stats.rx_packets, c.frames_before + 20u);
}

INSTANTIATE_TEST_SUITE_P(
    headers, standstill_test,
    ::testing::Values(
        // The test board's ring, pages 0x4c to 0x7f: n = 52.
        standstill_case{"count_of_255_pages_and_its_own_page", tx_first, ring_first, ring_end, 3, 0xff00, 0x4f},
        standstill_case{"count_of_n_less_1_pages_through_e_less_n", tx_first, ring_first, ring_end, 3, 51 * 256,
                        0x4f},
        standstill_case{"count_of_n_less_2_pages_through_e_plus_1_less_n", tx_first, ring_first, ring_end, 3,
                        50 * 256, 0x4f},
        standstill_case{"at_the_first_page_e_past_the_ring_end", tx_first, ring_first, ring_end, 0, 51 * 256,
                        0x80},
        standstill_case{"at_the_first_page_e_less_n_below_the_ring", tx_first, ring_first, ring_end, 0, 300,
                        0x4e - 52},
        // A ring of six pages, 0x46 to 0x4b, where such a frame is within
        // the Ethernet limits and intact: it would be handed up over and over.
        standstill_case{"intact_frame_in_a_small_ring", 0x34, 0x46, 0x4c, 2, 1300, 0x48}),
    [](const auto& info) { return std::string(info.param.what); });

struct lap_case {
  const char* what;
  unsigned frames_before;  // one page each: more than 52 and the ring has lapped
  uint8_t next;
  uint8_t current;
};

class lap_test : public ring_fault_test, public ::testing::WithParamInterface<lap_case> {};

// A frame of count 100 ends just before the controller's page; its next page
// lies past that page, counting on round the ring, over frames of the last
// lap. The frame is handed up and the walk stops at the controller's page.
TEST_P(lap_test, next_page_past_the_current_page_ends_the_walk_there) {
  const auto& c = GetParam();
  open_with_ring(tx_first, ring_first, ring_end);
  receive_frames(c.frames_before);
  take_received_frames(b);
  const auto frame = frame_to(station_b, 96, 99);
  plant_at_current_page(0x01, c.next, 100, c.current, frame);
  expect_the_next_twenty_frames({frame});
  EXPECT_EQ(b->stats.rx_errors, 0u);
  EXPECT_EQ(b->stats.rx_packets, c.frames_before + 21u);
}

INSTANTIATE_TEST_SUITE_P(
    pages, lap_test,
    ::testing::Values(
        // At 0x54, e = 0x55.
        lap_case{"e_plus_1", 60, 0x56, 0x55},
        // At 0x7f, e = 0x80 and the controller's page is the ring's first.
        lap_case{"e_plus_1_less_n_round_the_ring_end", 51, 0x81 - 52, 0x4c},
        // At 0x54, e - n = 0x21: below the ring, taken as its first page,
        // which lies behind this one.
        lap_case{"e_less_n_below_the_ring", 60, 0x55 - 52, 0x55}),
    [](const auto& info) { return std::string(info.param.what); });

using outside_ring_test = ring_fault_test;

TEST_F(outside_ring_test, current_page_read_outside_the_ring_is_never_the_read_page) {
  // 0x41 lies in a transmit buffer, 0x90 past the ring.
  for (const uint8_t outside : {uint8_t{0x41}, uint8_t{0x90}}) {
    SCOPED_TRACE(int{outside});
    open_with_ring(tx_first, ring_first, ring_end);
    receive_frames(3);
    take_received_frames(b);
    // A well-formed frame of marker bytes in the transmit buffer.
    plant_frame(nic_b(), ei(b), 0x41, 0x01, 0x42, 100, std::vector<uint8_t>(96, 0xee));
    // A header that fails the next-page check while the current page reads
    // outside the ring; then the controller's own page again.
    plant_at_current_page(0x01, 0x00, 100, outside);
    walk_with_current_page(0x50);
    expect_the_next_twenty_frames();
    EXPECT_EQ(b->stats.rx_errors, 1u);
    EXPECT_EQ(b->stats.rx_packets, 23u);
    TearDown();
    SetUp();
  }
}

TEST_F(outside_ring_test, boundary_below_the_ring_reads_from_its_first_page) {
  // 0x41 lies in a transmit buffer, 0x4b is the page just below the ring.
  for (const uint8_t below : {uint8_t{0x41}, uint8_t{0x4b}}) {
    SCOPED_TRACE(int{below});
    open_with_ring(tx_first, ring_first, ring_end);
    disable_irq(irq_b);
    plant_frame(nic_b(), ei(b), below, 0x01, static_cast<uint8_t>(below + 1), 100, std::vector<uint8_t>(96, 0xee));
    nic_b().write(3, static_cast<uint8_t>(below - 1));
    enable_irq(irq_b);
    expect_the_next_twenty_frames();
    EXPECT_EQ(b->stats.rx_errors, 0u);
    TearDown();
    SetUp();
  }
}

TEST_F(receive_test, ring_walk_over_garbage_stays_inside_the_ring) {
  // Whatever a broken card leaves in its ring, the walk reads only ring
  // pages, hands up only frames within the Ethernet limits and ends.
  bring_up();
  ei(b)->tx_first_page = 0x34;
  ei(b)->ring_first_page = 0x46;
  ei(b)->ring_end_page = 0x60;
  open_both();
  std::mt19937 rng(7);
  nic_b().record_accesses(false);
  // Below the ring, every page holds a well-formed frame of marker bytes:
  // a walk that strays there hands one up.
  const std::vector<uint8_t> marker(96, 0xee);
  for (uint8_t page = 0x20; page < 0x46; ++page) {
    plant_frame(nic_b(), ei(b), page, 0x01, static_cast<uint8_t>(page + 1), 100, marker);
  }
  for (int round = 0; round < 3000; ++round) {
    disable_irq(irq_b);
    uint8_t* memory = nic_b().memory();
    for (unsigned at = 0x46 * 256u; at < 0x60 * 256u; ++at) memory[at] = static_cast<uint8_t>(rng());
    // Headers that look plausible now and then, so that frames do pass.
    for (int i = 0; i < 4; ++i) {
      const uint8_t page = static_cast<uint8_t>(0x46 + rng() % 26);
      const uint16_t count = static_cast<uint16_t>(60 + rng() % 1500);
      const int next = page + 1 + count / 256 + static_cast<int>(rng() % 2) - (rng() % 3 == 0 ? 26 : 0);
      plant_frame(nic_b(), ei(b), page, rng() % 4 ? 0x01 : static_cast<uint8_t>(rng()), static_cast<uint8_t>(next),
                  count);
    }
    nic_b().set_current_page(static_cast<uint8_t>(0x46 + rng() % 26));
    nic_b().raise_status(0x01);
    enable_irq(irq_b);
    for (const auto& frame : take_received_frames(b)) {
      ASSERT_GE(frame.bytes.size(), 60u);
      ASSERT_LE(frame.bytes.size(), 1518u);
      ASSERT_NE(std::vector<uint8_t>(frame.bytes.begin(), frame.bytes.begin() + 40),
                std::vector<uint8_t>(marker.begin(), marker.begin() + 40))
          << "a frame from outside the ring, round " << round;
    }
    ASSERT_GE(ei(b)->ring_read_page, 0x46) << round;
    ASSERT_LT(ei(b)->ring_read_page, 0x60) << round;
    ASSERT_EQ(nic_b().boundary(), static_cast<uint8_t>(ei(b)->ring_read_page - 1)) << round;
  }
  EXPECT_GT(b->stats.rx_packets, 0u);
  EXPECT_GT(b->stats.rx_errors, 0u);
}

TEST_F(receive_test, empty_ring_acknowledges_without_reading_a_header) {
  bring_up();
  open_both();
  disable_irq(irq_b);
  nic_b().raise_status(0x01);
  nic_b().clear_accesses();
  enable_irq(irq_b);
  bool data_port_used = false;
  for (const auto& a : nic_b().accesses()) data_port_used |= a.offset >= vanta_nic::data_port;
  EXPECT_FALSE(data_port_used);
  EXPECT_NE(index_of(nic_b().accesses(), access{true, 0, 7, 8, 0x05}), nic_b().accesses().size());
  EXPECT_EQ(nic_b().isr(), 0);
  EXPECT_EQ(irq_line(irq_b).handled, 1u);
}

TEST_F(receive_test, one_call_takes_nine_frames_and_leaves_the_tenth_for_later) {
  bring_up();
  open_both();
  disable_irq(irq_b);
  std::vector<std::vector<uint8_t>> sent;
  for (unsigned i = 0; i < 10; ++i) {
    sent.push_back(frame_to(station_b, 100 + i, i));
    nic_b().receive(sent.back());
  }
  enable_irq(irq_b);
  auto frames = frame_bytes(take_received_frames(b));
  EXPECT_EQ(frames, std::vector<std::vector<uint8_t>>(sent.begin(), sent.begin() + 9));
  EXPECT_EQ(nic_b().isr() & 0x01, 0) << "acknowledged with the others";
  EXPECT_NE(ei(b)->ring_read_page, nic_b().current_page());

  sent.push_back(frame_to(station_b, 200, 10));
  nic_b().receive(sent.back());
  frames = frame_bytes(take_received_frames(b));
  EXPECT_EQ(frames, std::vector<std::vector<uint8_t>>(sent.begin() + 9, sent.end()));
  EXPECT_EQ(b->stats.rx_packets, 11u);
}

TEST_F(receive_test, overrun_recovery_drains_the_ring_before_the_transmit_completion) {
  bring_up();
  open_both();
  disable_irq(irq_b);
  ASSERT_EQ(stack_transmit(b, frame_to(station_a, 100)), NETDEV_TX_OK);
  // 52 ring pages, four for each frame: the thirteenth does not fit.
  for (unsigned i = 0; i < 13; ++i) nic_b().receive(frame_to(station_b, 1000, i));
  ASSERT_EQ(nic_b().overrun_losses(), 1u);
  nic_b().complete_transmit();
  ASSERT_EQ(nic_b().isr() & 0x13, 0x13);
  nic_b().clear_accesses();
  const uint64_t waited = busy_wait_microseconds();
  enable_irq(irq_b);

  // Nine frames a call: three stay for the next receive interrupt.
  EXPECT_EQ(take_received_frames(b).size(), 9u);
  EXPECT_EQ(b->stats.rx_over_errors, 1u);
  EXPECT_EQ(b->stats.tx_packets, 1u);
  EXPECT_EQ(busy_wait_microseconds() - waited, 10000u);
  const auto& log = nic_b().accesses();
  const size_t stop = index_of(log, {true, 0, 0, 8, 0x21});
  const size_t loopback = index_of(log, {true, 0, 13, 8, 0x02});
  const size_t overwrite_ack = index_of(log, {true, 0, 7, 8, 0x10});
  const size_t normal = index_of(log, {true, 0, 13, 8, 0x00});
  const size_t tsr_read = index_of(log, {false, 0, 4, 8, 0x01});
  const size_t tx_ack = index_of(log, {true, 0, 7, 8, 0x02});
  EXPECT_LT(stop, loopback);
  EXPECT_LT(loopback, overwrite_ack);
  EXPECT_LT(overwrite_ack, normal);
  EXPECT_LT(normal, tsr_read);
  EXPECT_LT(tsr_read, tx_ack);
  EXPECT_LT(tx_ack, log.size());
  EXPECT_EQ(index_of(log, {true, 0, 0, 8, 0x26}), log.size()) << "the frame was complete: no resend";
  EXPECT_EQ(take_received_frames(a).size(), 1u);
  nic_b().receive(frame_to(station_b, 1000, 13));
  EXPECT_EQ(take_received_frames(b).size(), 4u);
}

TEST_F(receive_test, overrun_recovery_resends_a_frame_the_stop_cut_off) {
  bring_up();
  open_both();
  disable_irq(irq_b);
  const auto frame = frame_to(station_a, 100, 5);
  ASSERT_EQ(stack_transmit(b, frame), NETDEV_TX_OK);
  for (unsigned i = 0; i < 13; ++i) nic_b().receive(frame_to(station_b, 1000, i));
  nic_b().clear_accesses();
  const uint64_t waited = busy_wait_microseconds();
  std::vector<uint64_t> waited_at;  // busy wait before each access
  nic_b().after_access = [&] { waited_at.push_back(busy_wait_microseconds() - waited); };
  enable_irq(irq_b);
  nic_b().after_access = nullptr;
  const auto& log = nic_b().accesses();
  ASSERT_EQ(waited_at.size(), log.size());
  // The frame going out seen, the stop, the wait, the remote count cleared;
  // only then whether the frame completed meanwhile, then loopback and start.
  const size_t stop = index_of(log, {true, 0, 0, 8, 0x21});
  ASSERT_GE(stop, 1u);
  ASSERT_LE(stop + 6, log.size());
  EXPECT_EQ(register_traffic({log.begin() + static_cast<long>(stop) - 1, log.begin() + static_cast<long>(stop) + 6}),
            (std::vector<std::string>{"r0", "w0=0x21", "w10=0x00", "w11=0x00", "r7", "w13=0x02", "w0=0x22"}));
  EXPECT_EQ(waited_at[stop], 0u);
  EXPECT_EQ(waited_at[stop + 1], 10000u) << "the wait lies between the stop and the remote count";
  EXPECT_LT(index_of(log, {true, 0, 13, 8, 0x00}), index_of(log, {true, 0, 0, 8, 0x26}));
  EXPECT_LT(index_of(log, {true, 0, 0, 8, 0x26}), log.size());
  ASSERT_TRUE(nic_b().transmitting());
  nic_b().complete_transmit();
  EXPECT_EQ(frame_bytes(take_received_frames(a)), std::vector<std::vector<uint8_t>>{frame});
}

struct busy_case {
  const char* arguments;
  uint8_t raised;
  bool finishing_writes;
  bool warning;
};

class busy_interrupt_test : public vanta_test, public ::testing::WithParamInterface<busy_case> {};

TEST_P(busy_interrupt_test, eleven_passes_then_out) {
  const auto& c = GetParam();
  bring_up(c.arguments);
  open_both();
  // The status comes back after every acknowledgement.
  nic_b().after_access = [&] {
    const auto& last = nic_b().accesses().back();
    if (last.write && last.offset == 7) nic_b().raise_status(c.raised);
  };
  // The line stays held off, or the raised status would interrupt forever.
  disable_irq(irq_b);
  nic_b().raise_status(c.raised);
  nic_b().clear_accesses();
  auto* handler = library<irqreturn_t(int, void*)>("ei_interrupt");
  EXPECT_EQ(handler(static_cast<int>(irq_b), b), IRQ_HANDLED);
  nic_b().after_access = nullptr;
  nic_b().write(7, 0xff);
  enable_irq(irq_b);

  const auto& log = nic_b().accesses();
  const auto starts = std::count(log.begin(), log.end(), access{true, 0, 0, 8, 0x22});
  const auto final_ack = std::count(log.begin(), log.end(), access{true, 0, 7, 8, 0x3f});
  if (c.raised == 0x40) {
    EXPECT_EQ(starts, c.finishing_writes ? 12 : 11);
  }
  EXPECT_EQ(final_ack, c.finishing_writes ? 1 : 0);
  EXPECT_EQ(kernel_log().find("Too much work at interrupt, status 0x40") != std::string::npos, c.warning);
  EXPECT_THAT(kernel_log(), Not(HasSubstr("status 0xff")));
}

INSTANTIATE_TEST_SUITE_P(classes, busy_interrupt_test,
                         ::testing::Values(busy_case{"", 0x40, false, false},
                                           busy_case{"msg_enable=10", 0x40, true, true},
                                           busy_case{"msg_enable=10", 0xff, true, false}),
                         [](const auto& info) {
                           return std::string(info.param.arguments[0] ? "interrupt_class" : "no_class") +
                                  (info.param.raised == 0xff ? "_all_bits" : "");
                         });

TEST_F(receive_test, interrupt_service_answers_by_what_it_found) {
  struct service_case {
    const char* what;
    uint8_t pending;
    irqreturn_t result;
    std::vector<std::string> traffic;
  } cases[] = {
      // Nothing pending: not handled, so that the host can tell a spurious
      // interrupt.
      {"nothing", 0x00, IRQ_NONE, {"w0=0x20", "r7"}},
      {"remote transfer complete, only acknowledged", 0x40, IRQ_HANDLED,
       {"w0=0x20", "r7", "w7=0x40", "w0=0x22", "r7"}},
      {"tallies, read in their order", 0x20, IRQ_HANDLED,
       {"w0=0x20", "r7", "r13", "r14", "r15", "w7=0x20", "w0=0x22", "r7"}},
  };
  bring_up();
  open_both();
  auto* handler = library<irqreturn_t(int, void*)>("ei_interrupt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    disable_irq(irq_b);
    nic_b().raise_status(c.pending);
    nic_b().clear_accesses();
    EXPECT_EQ(handler(static_cast<int>(irq_b), b), c.result);
    EXPECT_EQ(register_traffic(nic_b().accesses()), c.traffic);
    EXPECT_EQ(nic_b().isr(), 0);
    enable_irq(irq_b);
  }
}

TEST_F(receive_test, ring_and_interrupt_messages_need_their_class) {
  bring_up();
  open_both();
  set_debug_sites({"vanta", "", "", 0}, true);
  const auto receive_damaged = [&] {
    disable_irq(irq_b);
    const uint8_t page = nic_b().current_page();
    plant_frame(nic_b(), ei(b), page, 0x02, static_cast<uint8_t>(page + 1), 100);
    nic_b().set_current_page(static_cast<uint8_t>(page + 1));
    nic_b().raise_status(0x04);
    enable_irq(irq_b);
  };
  struct gate_case {
    const char* message;
    uint32_t message_class;
    std::function<void()> provoke;
  } cases[] = {
      {"mismatched read page pointers", 0x0800,
       [&] {
         ei(b)->ring_read_page = 0x70;
         nic_b().receive(frame_to(station_b, 70));
       }},
      {"bogus packet size: 63,", 0x0800, [&] { nic_b().receive(frame_to(station_b, 59)); }},
      {"Couldn't allocate a sk_buff of size 96", 0x0040,
       [&] {
         fail_skb_allocations(1);
         nic_b().receive(frame_to(station_b, 96));
       }},
      {"bogus packet: status=0x2", 0x0040, receive_damaged},
      {"interrupt(isr=0x01)", 0x0200, [&] { nic_b().receive(frame_to(station_b, 70)); }},
  };
  for (const auto& c : cases) {
    for (bool class_on : {false, true}) {
      SCOPED_TRACE(std::string(c.message) + (class_on ? " class on" : " class off"));
      // Every other class on: only the message's own class may let it out.
      ei(b)->msg_enable = class_on ? c.message_class : 0x7fffffff & ~c.message_class;
      clear_kernel_log();
      c.provoke();
      EXPECT_EQ(kernel_log().find(c.message) != std::string::npos, class_on) << kernel_log();
      take_received_frames(b);
    }
  }
}

TEST_F(receive_test, interrupt_while_masked_touches_nothing_and_is_not_handled) {
  bring_up();
  open_both();
  disable_irq(irq_b);
  nic_b().receive(frame_to(station_b, 80));
  ei(b)->irq_masked = 1;
  nic_b().clear_accesses();
  auto* handler = library<irqreturn_t(int, void*)>("ei_interrupt");
  EXPECT_EQ(handler(static_cast<int>(irq_b), b), IRQ_NONE);
  EXPECT_TRUE(nic_b().writes().empty());
  EXPECT_THAT(kernel_log(), HasSubstr("\0013eth1: Interrupted while interrupts are masked! isr=0x1 imr= 0\n"));
  ei(b)->irq_masked = 0;
  enable_irq(irq_b);
  EXPECT_EQ(take_received_frames(b).size(), 1u);
}

TEST_F(receive_test, interrupt_from_a_stopped_card_acknowledges_what_it_read) {
  bring_up();
  open_both();
  close_netdev(b);
  nic_b().raise_status(0x05);
  const uint8_t status = nic_b().isr();
  nic_b().clear_accesses();
  auto* handler = library<irqreturn_t(int, void*)>("ei_interrupt");
  EXPECT_EQ(handler(static_cast<int>(irq_b), b), IRQ_HANDLED);
  EXPECT_THAT(kernel_log(), HasSubstr("\0014eth1: interrupt from stopped card\n"));
  const auto writes = nic_b().writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1], (access{true, 0, 7, 8, status}));
  EXPECT_EQ(nic_b().isr(), 0);
}

TEST_F(receive_test, no_frame_buffer_leaves_the_frame_in_the_ring) {
  bring_up("msg_enable=7");
  open_both();
  fail_skb_allocations(1);
  const auto first = frame_to(station_b, 96, 1);
  nic_b().receive(first);
  EXPECT_TRUE(take_received_frames(b).empty());
  EXPECT_EQ(b->stats.rx_dropped, 1u);
  EXPECT_THAT(kernel_log(), HasSubstr("\0013eth1: Couldn't allocate a sk_buff of size 96\n"));
  EXPECT_EQ(ei(b)->ring_read_page, ring_first);
  const auto second = frame_to(station_b, 97, 2);
  nic_b().receive(second);
  EXPECT_EQ(frame_bytes(take_received_frames(b)), (std::vector<std::vector<uint8_t>>{first, second}));
}

TEST_F(receive_test, damaged_frames_count_by_their_status) {
  struct status_case {
    uint8_t status;
    unsigned fifo_errors;
  } cases[] = {{0x02, 0}, {0x08, 1}, {0x21 | 0x02, 0}};
  bring_up("msg_enable=7");
  open_both();
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.status});
    disable_irq(irq_b);
    const net_device_stats before = b->stats;
    const uint8_t page = nic_b().current_page();
    plant_frame(nic_b(), ei(b), page, c.status, static_cast<uint8_t>(page + 1), 100);
    nic_b().set_current_page(static_cast<uint8_t>(page + 1));
    nic_b().raise_status(0x04);
    clear_kernel_log();
    enable_irq(irq_b);
    EXPECT_TRUE(take_received_frames(b).empty());
    EXPECT_EQ(b->stats.rx_errors - before.rx_errors, 1u);
    EXPECT_EQ(b->stats.rx_fifo_errors - before.rx_fifo_errors, c.fifo_errors);
    char expected[80];
    std::snprintf(expected, sizeof expected, "bogus packet: status=%#2x nxpg=%#2x size=100\n", c.status, page + 1);
    EXPECT_THAT(kernel_log(), HasSubstr(expected));
    EXPECT_EQ(ei(b)->ring_read_page, page + 1);
  }
}

TEST_F(receive_test, mismatched_read_pointers_are_reported_and_the_walk_goes_on) {
  bring_up("msg_enable=12");
  open_both();
  ei(b)->ring_read_page = 0x70;
  const auto frame = frame_to(station_b, 70);
  nic_b().receive(frame);
  EXPECT_THAT(kernel_log(), HasSubstr("\0013eth1: mismatched read page pointers 4c vs 70\n"));
  EXPECT_EQ(frame_bytes(take_received_frames(b)), std::vector<std::vector<uint8_t>>{frame});
}

TEST_F(receive_test, frames_taken_for_timestamping_are_counted_but_not_handed_on) {
  bring_up();
  open_both();
  set_rx_timestamp_taking(true);
  nic_b().receive(frame_to(station_b, 70));
  EXPECT_TRUE(take_received_frames(b).empty());
  EXPECT_EQ(timestamps().rx_taken, 1u);
  EXPECT_EQ(b->stats.rx_packets, 1u);
}

TEST_F(receive_test, tally_interrupt_reads_the_counters) {
  bring_up();
  open_both();
  disable_irq(irq_b);
  for (int i = 0; i < 0x80; ++i) nic_b().receive_crc_error();
  nic_b().receive_alignment_error();
  EXPECT_EQ(nic_b().isr() & 0x20, 0x20);
  enable_irq(irq_b);
  EXPECT_EQ(b->stats.rx_crc_errors, 0x80u);
  EXPECT_EQ(b->stats.rx_frame_errors, 1u);
  EXPECT_EQ(nic_b().isr(), 0);
}

TEST_F(receive_test, receiver_overrun_debug_message_needs_its_class_and_its_switch) {
  for (const char* arguments : {"msg_enable=6", "msg_enable=7"}) {
    bring_up(arguments);
    open_both();
    debug_on("Receiver overrun");
    disable_irq(irq_b);
    for (unsigned i = 0; i < 13; ++i) nic_b().receive(frame_to(station_b, 1000, i));
    enable_irq(irq_b);
    take_received_frames(b);
    const bool class_on = std::string(arguments) == "msg_enable=7";
    EXPECT_EQ(kernel_log().find("\0017eth1: Receiver overrun\n") != std::string::npos, class_on) << arguments;
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace host::testing
