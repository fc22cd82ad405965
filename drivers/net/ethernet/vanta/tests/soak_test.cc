// Many thousands of frames of random sizes both ways through the pair, with
// transmissions completing, and so interrupts arriving, at random points of
// the drivers' register traffic.
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include <orvik/jiffies.h>

#include "vanta_fixture.h"

namespace host::testing {
namespace {

constexpr unsigned frames_each_way = 10000;

struct direction {
  net_device* from = nullptr;
  net_device* to = nullptr;
  vanta_nic* sender = nullptr;
  vanta_nic* receiver = nullptr;
  const uint8_t* dest = nullptr;
  std::deque<std::vector<uint8_t>> in_flight;  // accepted, as they go on the wire
  unsigned accepted = 0, delivered = 0;
  uint64_t bytes_accepted = 0, bytes_delivered = 0;
};

class soak_test : public vanta_test {
 protected:
  // A frame numbered `serial` in its payload, its size and filling random;
  // one in eight is shorter than the Ethernet minimum.
  std::vector<uint8_t> make_frame(const uint8_t* dest, unsigned serial) {
    std::uniform_int_distribution<size_t> size(14, 1514), short_size(14, 59);
    std::vector<uint8_t> frame(rng() % 8 == 0 ? short_size(rng) : size(rng));
    for (auto& byte : frame) byte = static_cast<uint8_t>(rng());
    std::copy(dest, dest + 6, frame.begin());
    for (size_t i = 0; i < 4 && 14 + i < frame.size(); ++i) frame[14 + i] = static_cast<uint8_t>(serial >> (8 * i));
    return frame;
  }

  // Transmissions in progress end now and then, at whatever access the
  // drivers are making; one in fifty is aborted after excess collisions.
  void chaos() {
    for (direction* d : {&ab, &ba}) {
      if (!d->sender->transmitting() || rng() % 300 != 0) continue;
      const bool abort = rng() % 50 == 0;
      d->sender->set_transmit_status(abort ? 0x08 : 0x01);
      d->sender->complete_transmit();
    }
    // A damaged frame counts only when the controller is taking frames;
    // while the driver has it stopped to recover from an overrun it is lost.
    if (rng() % 400 == 0) {
      if (nic_b().running()) ++crc_errors;
      nic_b().receive_crc_error();
    }
  }

  void check_arrivals(direction& d) {
    for (const auto& frame : take_received_frames(d.to)) {
      // Frames can be lost (aborted, ring full, controller stopped) but
      // never reordered or damaged: skip forward to the one that arrived.
      while (!d.in_flight.empty() && d.in_flight.front() != frame.bytes) d.in_flight.pop_front();
      ASSERT_FALSE(d.in_flight.empty()) << "a frame arrived that was never sent, or out of order";
      d.in_flight.pop_front();
      ++d.delivered;
      d.bytes_delivered += frame.bytes.size();
    }
  }

  std::mt19937 rng{20261231};
  direction ab, ba;
  unsigned crc_errors = 0;
  unsigned timeouts = 0;
};

TEST_F(soak_test, every_frame_arrives_intact_in_order_and_the_counters_add_up) {
  bring_up("", "wide=1");
  open_both();
  ab.from = ba.to = a;
  ab.to = ba.from = b;
  ab.sender = ba.receiver = &nic_a();
  ab.receiver = ba.sender = &nic_b();
  ab.dest = station_b;
  ba.dest = station_a;
  for (vanta_nic* nic : {&nic_a(), &nic_b()}) {
    nic->record_accesses(false);
    nic->after_access = [this] { chaos(); };
  }

  unsigned busy_rounds = 0, held_off = 0;
  int hold_left[2] = {0, 0};
  const unsigned lines[2] = {irq_a, irq_b};
  while (ab.accepted < frames_each_way || ba.accepted < frames_each_way) {
    // Now and then a device's interrupt line is held off for a while, as a
    // busy processor would, and its ring fills meanwhile.
    for (int i = 0; i < 2; ++i) {
      if (hold_left[i] > 0 && --hold_left[i] == 0) enable_irq(lines[i]);
      if (hold_left[i] == 0 && rng() % 300 == 0) {
        disable_irq(lines[i]);
        hold_left[i] = 5 + static_cast<int>(rng() % 60);
        ++held_off;
      }
    }
    direction& d = (rng() & 1) ? ab : ba;
    if (d.accepted == frames_each_way) continue;
    const auto frame = make_frame(d.dest, d.accepted);
    const int result = stack_transmit(d.from, frame);
    if (result == NETDEV_TX_OK) {
      auto on_wire = frame;
      if (on_wire.size() < 60) on_wire.resize(60, 0);
      ++d.accepted;
      d.bytes_accepted += on_wire.size();
      d.in_flight.push_back(on_wire);
    } else {
      // Queue stopped: both buffers busy until a completion comes, or,
      // should the transmitter have nothing under way, until the watchdog.
      // A completion behind a held-off line waits until the line comes back
      // on by itself, while the other way keeps filling that device's ring.
      ASSERT_TRUE(netif_queue_stopped(d.from)) << result;
      ++busy_rounds;
      const int from = d.from == a ? 0 : 1;
      if (d.sender->transmitting()) {
        d.sender->set_transmit_status(0x01);
        d.sender->complete_transmit();
      } else if (hold_left[from] == 0) {
        advance_clock(uint64_t{1000000} * 60 / HZ);
        timeouts += run_tx_watchdog();
      }
    }
    if (rng() % 16 == 0) d.to->netdev_ops->ndo_get_stats(d.to);
    if (rng() % 64 == 0) d.to->netdev_ops->ndo_poll_controller(d.to);
    // Back from driver calls made here rather than through the host: what
    // was raised with interrupts off runs now.
    deliver_pending_irqs();
    check_arrivals(ab);
    check_arrivals(ba);
  }

  for (vanta_nic* nic : {&nic_a(), &nic_b()}) nic->after_access = nullptr;
  for (int i = 0; i < 2; ++i)
    if (hold_left[i] > 0) enable_irq(lines[i]);
  // Finish what is on the wire and staged, then empty both rings.
  for (int round = 0; round < 8; ++round) {
    for (vanta_nic* nic : {&nic_a(), &nic_b()}) {
      nic->set_transmit_status(0x01);
      nic->complete_transmit();
    }
  }
  for (direction* d : {&ab, &ba}) {
    while (ei(d->to)->ring_read_page != d->receiver->current_page()) {
      d->receiver->raise_status(0x01);
      d->to->netdev_ops->ndo_poll_controller(d->to);
    }
    d->to->netdev_ops->ndo_get_stats(d->to);
  }
  check_arrivals(ab);
  check_arrivals(ba);

  EXPECT_GT(busy_rounds, 0u);
  EXPECT_GT(held_off, 0u);
  EXPECT_GT(a->stats.rx_over_errors + b->stats.rx_over_errors, 0u);
  EXPECT_EQ(timeouts, 0u) << "a transmitter stalled";
  for (direction* d : {&ab, &ba}) {
    SCOPED_TRACE(d == &ab ? "a to b" : "b to a");
    const net_device_stats& tx = d->from->stats;
    const net_device_stats& rx = d->to->stats;
    const unsigned lost_on_receive = d->receiver->overrun_losses() + d->receiver->stopped_losses();
    EXPECT_EQ(tx.tx_packets + tx.tx_aborted_errors, d->accepted);
    EXPECT_EQ(tx.tx_bytes, d->bytes_accepted);
    EXPECT_EQ(tx.collisions, 16 * tx.tx_aborted_errors);
    EXPECT_EQ(tx.tx_errors, tx.tx_aborted_errors);
    EXPECT_EQ(d->delivered + lost_on_receive, tx.tx_packets)
        << "rx_errors " << rx.rx_errors << " over " << rx.rx_over_errors << " fifo " << rx.rx_fifo_errors
        << " overrun losses " << d->receiver->overrun_losses() << " stopped " << d->receiver->stopped_losses()
        << " stored " << d->receiver->stored() << " queued " << int{ei(d->from)->tx_queued};
    EXPECT_EQ(rx.rx_packets, d->delivered);
    EXPECT_EQ(rx.rx_bytes, d->bytes_delivered);
    EXPECT_EQ(rx.rx_length_errors, 0u);
    EXPECT_EQ(rx.rx_dropped, 0u);
    EXPECT_EQ(rx.rx_missed_errors, d->receiver->overrun_losses());
    EXPECT_GT(d->delivered, d->accepted * 9 / 10);
  }
  EXPECT_EQ(b->stats.rx_crc_errors, crc_errors);
  EXPECT_EQ(a->stats.rx_crc_errors, 0u);
}

}  // namespace
}  // namespace host::testing
