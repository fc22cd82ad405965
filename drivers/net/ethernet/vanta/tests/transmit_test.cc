// The two-buffer transmit scheme, completion, transmit errors and the
// transmit timeout.
#include <gmock/gmock.h>
#include <orvik/interrupt.h>
#include <orvik/jiffies.h>

#include <algorithm>
#include <cstring>

#include "vanta_fixture.h"

namespace host::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using transmit_test = vanta_test;

// Hands a frame straight to the start-transmit slot, as the stack would
// were the queue running; a busy result leaves the buffer here.
int start_xmit(net_device* dev, const std::vector<uint8_t>& frame, sk_buff** kept = nullptr) {
  // Calling the slot directly skips the check for a stopped queue, which lets tests reach the
  // driver's refusal path.
  sk_buff* skb = make_tx_skb(dev, frame);
  const int result = dev->netdev_ops->ndo_start_xmit(skb, dev);
  if (result == NETDEV_TX_BUSY) {
    // A busy result means the driver did not take the buffer, so it must be freed on this side: by
    // the caller if it passed kept, otherwise here. On other results kept is left untouched, so
    // callers start it at null.
    if (kept) *kept = skb;
    else free_skb(skb);
  }
  // The call did not go through the host's own transmit path, so interrupts raised while the
  // driver had them off are run here, before the caller looks at any state.
  deliver_pending_irqs();
  return result;
}

// Snapshot of the driver's transmit bookkeeping. In tx1 and tx2, 0 is a free buffer, a positive
// number the length of a staged frame and -1 a frame on the wire. lasttx is -1 after a direct
// start from idle and 1 or 2 when a completion started that buffer; 10 or 20 follows the last
// completion of buffer 2 or buffer 1.
struct buffer_state {
  int16_t tx1, tx2;
  bool txing;
  int16_t lasttx;
  bool stopped;
};

buffer_state state_of(net_device* dev) {
  const ei_priv* e = ei_local(dev);
  return {e->tx1, e->tx2, e->txing != 0, e->lasttx, netif_queue_stopped(dev)};
}

// States are compared as text, so a failed expectation shows every field at once; the state after
// the second step reads "(-1, 300, 1) lasttx -1 stopped".
std::string describe(const buffer_state& s) {
  return "(" + std::to_string(s.tx1) + ", " + std::to_string(s.tx2) + ", " + std::to_string(s.txing) +
         ") lasttx " + std::to_string(s.lasttx) + (s.stopped ? " stopped" : " running");
}

// Runs one continuous scenario from a table: each step starts from the state the previous one
// left, so steps cannot be reordered or dropped alone. The first four drain buffer 1 then buffer
// 2; the later ones also refill buffer 1 while buffer 2 is on the wire.
TEST_F(transmit_test, buffer_states_follow_transmits_and_completions) {
  bring_up();
  open_both();
  enum event_kind { transmit, complete };
  struct step {
    event_kind event;
    size_t length;
    buffer_state after;
    uint16_t started;  // length of the frame the step started (0: none), and its page
    uint8_t tx_page;
    bool stamps;       // the step records the current tick as the queue's last start
  } steps[] = {
      {transmit, 100, {-1, 0, true, -1, false}, 100, tx_first, false},
      {transmit, 300, {-1, 300, true, -1, true}, 0, 0, true},
      {complete, 0, {0, -1, true, 2, false}, 300, tx_first + 6, true},
      {complete, 0, {0, 0, false, 10, false}, 0, 0, false},
      {transmit, 200, {-1, 0, true, -1, false}, 200, tx_first, false},
      {transmit, 400, {-1, 400, true, -1, true}, 0, 0, true},
      {complete, 0, {0, -1, true, 2, false}, 400, tx_first + 6, true},
      {transmit, 500, {500, -1, true, 2, true}, 0, 0, true},
      {complete, 0, {-1, 0, true, 1, false}, 500, tx_first, true},
      {complete, 0, {0, 0, false, 20, false}, 0, 0, false},
  };
  // A frame that finds the queue stopped leaves it running when a buffer
  // stays free.
  netif_stop_queue(a);
  // Expected start stamp, carried from step to step: a step that does not stamp must leave the
  // earlier value in place.
  unsigned long last_start = dev_trans_start(a);
  std::vector<std::vector<uint8_t>> sent;
  unsigned n = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(n++);
    // One tick passes before each step, so a stamp that was wrongly taken or wrongly skipped
    // differs from the expected one.
    advance_clock(1000000 / HZ);
    nic_a().clear_accesses();
    if (s.event == transmit) {
      sent.push_back(frame_to(station_b, s.length, n));
      ASSERT_EQ(start_xmit(a, sent.back()), NETDEV_TX_OK);
    } else {
      nic_a().complete_transmit();
    }
    const buffer_state now = state_of(a);
    EXPECT_EQ(describe(now), describe(s.after));
    // Starting a frame on an idle transmitter does not stamp, while staging one does, as does a
    // completion that starts the staged frame.
    if (s.stamps) last_start = jiffies;
    EXPECT_EQ(dev_trans_start(a), last_start);

    const auto traffic = register_traffic(nic_a().accesses());
    const auto started = std::find(traffic.begin(), traffic.end(), "w0=0x26");
    EXPECT_EQ(std::count(traffic.begin(), traffic.end(), "w0=0x26"), s.started ? 1 : 0);
    if (s.started) {
      // Page 0, the transmitter checked idle, count low and high, page, start.
      ASSERT_GE(started - traffic.begin(), 5);
      char expected[64];
      // For the 300-byte frame, 0x12c, this gives w5=0x2c and w6=0x01, with the page six above the
      // first because it sits in the second buffer.
      std::snprintf(expected, sizeof expected, "w0=0x20 r0 w5=0x%02x w6=0x%02x w4=0x%02x w0=0x26", s.started & 0xff,
                    s.started >> 8, s.tx_page);
      std::string seen;
      // Joins the five accesses before the start and the start itself; the assertion above keeps
      // the iterator from running off the front.
      for (auto t = started - 5; t <= started; ++t) seen += (seen.empty() ? "" : " ") + *t;
      EXPECT_EQ(seen, expected);
    } else {
      // With no frame started, the page and count registers must stay alone: while a frame is
      // staged they still describe the one being sent.
      for (const auto& t : traffic) EXPECT_FALSE(t.starts_with("w4=") || t.starts_with("w5=") || t.starts_with("w6="));
    }
  }
  // Three frames staged behind a busy transmitter, five completions.
  EXPECT_EQ(ei(a)->tx_queued, static_cast<uint8_t>(3 - 5));
  EXPECT_EQ(a->stats.tx_packets, 5u);
  // 100 + 300 + 200 + 400 + 500; all are above the 60-byte minimum, so padding adds nothing.
  EXPECT_EQ(a->stats.tx_bytes, 1500u);
  std::vector<std::vector<uint8_t>> got;
  for (const auto& f : take_received_frames(b)) got.push_back(f.bytes);
  EXPECT_EQ(got, sent);
}

TEST_F(transmit_test, controller_interrupts_stay_masked_while_a_frame_is_loaded_and_started) {
  bring_up();
  open_both();
  // Whatever the library does to the card while it loads and starts a
  // frame, an interrupt handler entered meanwhile must find it masked.
  struct seen {
    bool flag;
    uint8_t imr;
    int line_disabled;
  };
  std::vector<seen> during;
  // The hook runs after each register access and reads the newest log entry, so access recording
  // has to stay on. Writes to the data port and the start command are sampled; other accesses are
  // ignored.
  nic_a().after_access = [&] {
    const auto& last = nic_a().accesses().back();
    if (last.write && (last.offset >= vanta_nic::data_port || (last.offset == 0 && last.value == 0x26)))
      during.push_back({ei(a)->irq_masked != 0, nic_a().imr(), irq_line(irq_a).disable_depth});
  };
  ASSERT_EQ(start_xmit(a, frame_to(station_b, 100)), NETDEV_TX_OK);
  // The hook refers to locals of this test, so it comes off before they go out of scope.
  nic_a().after_access = nullptr;
  ASSERT_EQ(during.size(), 101u) << "100 bytes through the data port, then the start";
  for (const auto& s : during) {
    EXPECT_TRUE(s.flag);
    EXPECT_EQ(s.imr, 0x00);
    EXPECT_EQ(s.line_disabled, 1);
  }
  // All three protections are undone once the call returns: the driver's flag, the controller's
  // mask and the disabled line.
  EXPECT_FALSE(ei(a)->irq_masked);
  EXPECT_EQ(nic_a().imr(), 0x3f);
  EXPECT_EQ(irq_line(irq_a).disable_depth, 0);
}

TEST_F(transmit_test, third_frame_with_both_buffers_in_use_is_refused_busy) {
  bring_up("msg_enable=8");
  open_both();
  debug_on("No Tx buffers free");
  ASSERT_EQ(start_xmit(a, frame_to(station_b, 100)), NETDEV_TX_OK);
  ASSERT_EQ(start_xmit(a, frame_to(station_b, 100)), NETDEV_TX_OK);
  // Only the second frame counts, since the first went straight to the idle transmitter.
  EXPECT_EQ(ei(a)->tx_queued, 1);
  sk_buff* kept = nullptr;
  // The queue is already stopped here; only the direct call gets a third frame as far as the
  // driver.
  EXPECT_EQ(start_xmit(a, frame_to(station_b, 100), &kept), NETDEV_TX_BUSY);
  ASSERT_NE(kept, nullptr);
  // The driver has already released the two accepted buffers, although neither frame has
  // completed, so the one left is the refused one.
  EXPECT_EQ(live_skbs(), 1u) << "the buffer stays the caller's";
  free_skb(kept);
  EXPECT_EQ(a->stats.tx_errors, 1u);
  EXPECT_TRUE(netif_queue_stopped(a));
  EXPECT_EQ(describe(state_of(a)), describe({-1, 100, true, -1, true}));
  EXPECT_EQ(nic_a().imr(), 0x3f);
  EXPECT_FALSE(ei(a)->irq_masked);
  EXPECT_EQ(irq_line(irq_a).disable_depth, 0);
  // An octal escape takes at most three digits, so "\0017" is the byte 1 followed by the character
  // 7, the debug level prefix. The warning and error checks further down use 4 and 3 the same way.
  EXPECT_THAT(kernel_log(), HasSubstr("\0017eth0: No Tx buffers free! tx1=-1 tx2=100 last=-1\n"));
}

TEST_F(transmit_test, idle_transmitter_messages_need_the_queueing_class) {
  bring_up("msg_enable=9");
  open_both();
  debug_on("idle transmitter");
  // Buffer 2 staged, buffer 1 freed by a completion that found the
  // controller still busy, so the next frame takes buffer 1 beside it.
  disable_irq(irq_a);
  ASSERT_EQ(start_xmit(a, frame_to(station_b, 100)), NETDEV_TX_OK);
  ASSERT_EQ(start_xmit(a, frame_to(station_b, 120)), NETDEV_TX_OK);
  // Set by hand, because a real completion would also have started buffer 2.
  ei(a)->tx1 = 0;
  ASSERT_EQ(start_xmit(a, frame_to(station_b, 140)), NETDEV_TX_OK);
  EXPECT_THAT(kernel_log(), HasSubstr("idle transmitter tx2=120, lasttx=-1, txing=1\n"));
  // Acknowledges whatever status is raised before the line comes back, so the handler does not act
  // on the hand-made buffer state.
  nic_a().write(7, 0xff);
  enable_irq(irq_a);
}

TEST_F(transmit_test, buffer_messages_need_their_class) {
  struct gate_case {
    const char* message;
    uint32_t message_class;
    int16_t tx1, tx2;  // the buffers the frame finds, the transmitter busy
  } cases[] = {
      {"idle transmitter tx2=100, lasttx=0, txing=1\n", 0x0100, 0, 100},
      {"idle transmitter, tx1=100, lasttx=0, txing=1\n", 0x0100, 100, 0},
      {"No Tx buffers free! tx1=100 tx2=100 last=0\n", 0x0080, 100, 100},
  };
  bring_up();
  open_both();
  // The debug sites are on for the whole loop, leaving msg_enable as the one switch that differs
  // between the two runs of a case.
  set_debug_sites({"vanta", "", "", 0}, true);
  for (const auto& c : cases) {
    for (bool class_on : {false, true}) {
      SCOPED_TRACE(std::string(c.message) + (class_on ? " class on" : " class off"));
      // Every other class on: only the message's own class may let it out.
      ei(a)->msg_enable = class_on ? c.message_class : 0x7fffffff & ~c.message_class;
      // Each run may leave a frame staged, so the whole state is set again every time. With one
      // buffer at 0 the frame is taken and the idle message is due; with both at 100 it is refused
      // and comes back through kept.
      ei(a)->tx1 = c.tx1;
      ei(a)->tx2 = c.tx2;
      ei(a)->txing = 1;
      ei(a)->lasttx = 0;
      clear_kernel_log();
      sk_buff* kept = nullptr;
      start_xmit(a, frame_to(station_b, 100), &kept);
      if (kept) free_skb(kept);
      // Comparing with class_on checks both directions: the message must appear with its class on
      // and be absent with every other class on.
      EXPECT_EQ(kernel_log().find(c.message) != std::string::npos, class_on) << kernel_log();
    }
  }
}

TEST_F(transmit_test, short_frames_are_padded_with_zeros_to_sixty_bytes) {
  bring_up();
  open_both();
  // Each frame completes at once, so buffer 1 is free again for the next one and the card memory
  // can be read at the same page in every case.
  nic_a().set_auto_complete(true);
  struct pad_case {
    size_t length;
    size_t on_wire;
  } cases[] = {{42, 60}, {14, 60}, {60, 60}, {61, 61}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // Covers both six-page buffers with a non-zero pattern, so padding the driver failed to write,
    // or a write past the end, shows up.
    std::memset(nic_a().memory() + tx_first * 256, 0xaa, 12 * 256);
    // The counters run on across the cases, so each is judged by its difference from this copy.
    const net_device_stats before = a->stats;
    const auto frame = frame_to(station_b, c.length, 4);
    ASSERT_EQ(stack_transmit(a, frame, SKBTX_SW_TSTAMP), NETDEV_TX_OK);
    auto expected = frame;
    expected.resize(c.on_wire, 0);
    const uint8_t* card = nic_a().memory() + tx_first * 256;
    EXPECT_EQ(std::vector<uint8_t>(card, card + c.on_wire), expected);
    EXPECT_EQ(card[c.on_wire], 0xaa) << "nothing beyond the frame";
    const auto frames = take_received_frames(b);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, expected);
    // The padded length is what counts: a 42-byte frame adds 60.
    EXPECT_EQ(a->stats.tx_bytes - before.tx_bytes, c.on_wire);
  }
  EXPECT_EQ(timestamps().tx_clone_checks, 4u);
  EXPECT_EQ(timestamps().tx_software, 4u);
  ASSERT_EQ(stack_transmit(a, frame_to(station_b, 60)), NETDEV_TX_OK);
  EXPECT_EQ(timestamps().tx_software, 4u) << "only when asked for";
}

// A transmit status and the counters one completion with it must leave behind. buffer_freed tells
// whether the driver takes the frame as finished or still holds its buffer as on the wire.
struct status_case {
  uint8_t tsr;
  unsigned packets, errors, collisions, aborted, carrier, fifo, heartbeat, window;
  bool buffer_freed;
};

class transmit_status_test : public vanta_test, public ::testing::WithParamInterface<status_case> {};

TEST_P(transmit_status_test, completion_status_counts) {
  const auto& c = GetParam();
  bring_up();
  open_both();
  ASSERT_EQ(start_xmit(a, frame_to(station_b, 100)), NETDEV_TX_OK);
  nic_a().set_transmit_status(c.tsr);
  nic_a().complete_transmit();
  const net_device_stats& s = a->stats;
  EXPECT_EQ(s.tx_packets, c.packets);
  EXPECT_EQ(s.tx_errors, c.errors);
  EXPECT_EQ(s.collisions, c.collisions);
  EXPECT_EQ(s.tx_aborted_errors, c.aborted);
  EXPECT_EQ(s.tx_carrier_errors, c.carrier);
  EXPECT_EQ(s.tx_fifo_errors, c.fifo);
  EXPECT_EQ(s.tx_heartbeat_errors, c.heartbeat);
  EXPECT_EQ(s.tx_window_errors, c.window);
  EXPECT_EQ(ei(a)->tx1, c.buffer_freed ? 0 : -1);
  // The status is acknowledged in every case, also where the buffer stays in use.
  EXPECT_EQ(nic_a().isr(), 0);
}

// A frame counts as one error however many bits are set: 0x60 raises both the fifo and heartbeat
// counters but tx_errors once. An abort adds 16 collisions and bit 0x04 one more, so 0x0c gives
// 17. Bit 0x10 alone is a carrier error, yet with the success bit in 0x11 it is ignored. The last
// three cases have neither success, abort nor fifo bit, and keep the buffer.
INSTANTIATE_TEST_SUITE_P(
    statuses, transmit_status_test,
    ::testing::Values(status_case{0x01, 1, 0, 0, 0, 0, 0, 0, 0, true},
                      status_case{0x05, 1, 0, 1, 0, 0, 0, 0, 0, true},
                      status_case{0x11, 1, 0, 0, 0, 0, 0, 0, 0, true},
                      status_case{0x08, 0, 1, 16, 1, 0, 0, 0, 0, true},
                      status_case{0x0c, 0, 1, 17, 1, 0, 0, 0, 0, true},
                      status_case{0x20, 0, 1, 0, 0, 0, 1, 0, 0, true},
                      status_case{0x18, 0, 1, 16, 1, 1, 0, 0, 0, true},
                      status_case{0x60, 0, 1, 0, 0, 0, 1, 1, 0, true},
                      status_case{0x10, 0, 1, 0, 0, 1, 0, 0, 0, false},
                      status_case{0x40, 0, 1, 0, 0, 0, 0, 1, 0, false},
                      status_case{0x80, 0, 1, 0, 0, 0, 0, 0, 1, false}),
    [](const auto& info) { return "tsr_" + std::to_string(info.param.tsr); });

TEST_F(transmit_test, completion_with_the_transmitter_still_busy_only_warns) {
  bring_up();
  open_both();
  ASSERT_EQ(start_xmit(a, frame_to(station_b, 100)), NETDEV_TX_OK);
  ASSERT_EQ(start_xmit(a, frame_to(station_b, 300)), NETDEV_TX_OK);
  nic_a().clear_accesses();
  nic_a().raise_status(0x02);  // a completion while the first frame still goes out
  EXPECT_THAT(kernel_log(), HasSubstr("\0014eth0: trigger_send() called with the transmitter busy\n"));
  // The bookkeeping moves on as after a normal completion, with buffer 2 marked as on the wire,
  // although the controller was not started for it.
  EXPECT_EQ(describe(state_of(a)), describe({0, -1, true, 2, false}));
  // The page is checked too, because the same offsets reach other registers on other pages.
  for (const auto& w : nic_a().writes()) EXPECT_FALSE(w.page == 0 && (w.offset == 5 || w.offset == 6)) << "count";
}

TEST_F(transmit_test, inconsistent_last_buffer_is_reported_and_handled) {
  bring_up();
  open_both();
  ASSERT_EQ(start_xmit(a, frame_to(station_b, 100)), NETDEV_TX_OK);
  // Not a value the driver sets itself; the completion must report it and still free buffer 1,
  // ending with 20 as usual.
  ei(a)->lasttx = 7;
  nic_a().complete_transmit();
  EXPECT_THAT(kernel_log(), HasSubstr("\0013vanta_board: bogus last_tx_buffer 7, tx1=-1\n"));
  EXPECT_EQ(describe(state_of(a)), describe({0, 0, false, 20, false}));

  ASSERT_EQ(start_xmit(a, frame_to(station_b, 100)), NETDEV_TX_OK);
  ASSERT_EQ(start_xmit(a, frame_to(station_b, 100)), NETDEV_TX_OK);
  nic_a().complete_transmit();
  // The first completion put buffer 2 on the wire with lasttx 2. A value of -1 is normal for
  // buffer 1 started from idle, but inconsistent here.
  ei(a)->lasttx = -1;
  nic_a().complete_transmit();
  EXPECT_THAT(kernel_log(), HasSubstr("\0013vanta_board: bogus last_tx_buffer -1, tx2=-1\n"));
}

TEST_F(transmit_test, no_frame_on_the_wire_leaves_the_states_as_they_are) {
  bring_up();
  open_both();
  nic_a().raise_status(0x02);
  EXPECT_EQ(describe(state_of(a)), describe({0, 0, false, 0, false}));
  EXPECT_THAT(kernel_log(), Not(HasSubstr("bogus")));
  // The counter is eight bits wide, so one below zero wraps to 255.
  EXPECT_EQ(ei(a)->tx_queued, 255) << "counts down all the same";
}

// One cause the timeout handler must name, told apart by what the controller shows: no completion
// at all, an aborted frame, or a sent frame whose interrupt was never handled.
struct timeout_case {
  const char* name;
  bool complete;        // the frame on the wire completes, its interrupt held off
  uint8_t tsr;
  const char* reason;
  bool flips;
};

class timeout_test : public vanta_test, public ::testing::WithParamInterface<timeout_case> {};

TEST_P(timeout_test, watchdog_resets_and_reinitialises) {
  const auto& c = GetParam();
  bring_up();
  open_both();
  debug_on("Tx timed out");
  // With the line held off a completion stays pending in the controller, so the timeout handler
  // finds it there instead of the interrupt handler.
  disable_irq(irq_a);
  ASSERT_EQ(start_xmit(a, frame_to(station_b, 100)), NETDEV_TX_OK);
  // The second frame fills the other buffer and stops the queue.
  ASSERT_EQ(start_xmit(a, frame_to(station_b, 100)), NETDEV_TX_OK);
  ASSERT_TRUE(netif_queue_stopped(a));
  if (c.complete) {
    nic_a().set_transmit_status(c.tsr);
    nic_a().complete_transmit();
  }
  const unsigned long tick = 1000000 / HZ;
  advance_clock(50 * tick);
  // Fifty ticks are still within the limit; the next one makes 51, the t=51 in the message.
  EXPECT_EQ(run_tx_watchdog(), 0u);
  advance_clock(tick);
  const unsigned resets = nic_a().resets();
  ASSERT_EQ(run_tx_watchdog(), 1u);

  char text[120];
  // The # flag adds no 0x to a zero, and the width pads it, so the cable case expects "TSR= 0,
  // ISR= 0" while a status of 8 prints as "0x8". A pending completion shows as 0x02 when the frame
  // was sent and 0x08 when it failed.
  std::snprintf(text, sizeof text, "\0017eth0: Tx timed out, %s TSR=%#2x, ISR=%#2x, t=51\n", c.reason, c.tsr,
                c.complete ? (c.tsr & 1 ? 0x02 : 0x08) : 0);
  EXPECT_THAT(kernel_log(), HasSubstr(text));
  EXPECT_EQ(ei(a)->xcvr_select & 1, c.flips ? 1 : 0);
  EXPECT_EQ(a->stats.tx_errors, 1u);
  EXPECT_EQ(nic_a().resets(), resets + 1);
  // Both frames are given up: the buffers are free and the queue runs again.
  EXPECT_EQ(describe(state_of(a)), describe({0, 0, false, -1, false}));
  // The reset does not clear this count; it still holds the staged frame that never completed.
  EXPECT_EQ(ei(a)->tx_queued, 1);
  EXPECT_EQ(nic_a().command() & 0x03, 0x02) << "started again";
  // Only the test's own disable is left, so the handler balanced any it made.
  EXPECT_EQ(irq_line(irq_a).disable_depth, 1);
  enable_irq(irq_a);
  // The controller works again.
  nic_a().set_transmit_status(0x01);
  nic_a().set_auto_complete(true);
  ASSERT_EQ(stack_transmit(a, frame_to(station_b, 70, 8)), NETDEV_TX_OK);
  const auto frames = take_received_frames(b);
  ASSERT_FALSE(frames.empty());
  // Only the last frame is compared, since one completed before the timeout may have arrived ahead
  // of it.
  EXPECT_EQ(frames.back().bytes, frame_to(station_b, 70, 8));
}

INSTANTIATE_TEST_SUITE_P(reasons, timeout_test,
                         ::testing::Values(timeout_case{"cable", false, 0x00, "cable problem?", true},
                                           timeout_case{"collisions", true, 0x08, "excess collisions.", false},
                                           timeout_case{"lost_interrupt", true, 0x01, "lost interrupt?", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls the timeout slot directly, with no need for a stopped queue or elapsed time. An earlier
// successful transmission keeps the transceiver selection from flipping, unlike the cable case
// above.
TEST_F(transmit_test, timeout_keeps_the_transceiver_after_a_frame_was_sent) {
  bring_up();
  open_both();
  nic_a().set_auto_complete(true);
  ASSERT_EQ(stack_transmit(a, frame_to(station_b, 100)), NETDEV_TX_OK);
  nic_a().set_auto_complete(false);
  a->netdev_ops->ndo_tx_timeout(a, 0);
  EXPECT_EQ(ei(a)->xcvr_select, 0);
  a->netdev_ops->ndo_tx_timeout(a, 0);
  // Each timeout adds an error, even with no frame waiting.
  EXPECT_EQ(a->stats.tx_errors, 2u);
}

}  // namespace
}  // namespace host::testing
