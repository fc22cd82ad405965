/*
 * Drives a model of a network controller through its registers, as a driver would, and checks its
 * receive ring, transmitter, interrupts and data port. Register 0 takes commands and also selects
 * the page, so the same register number reaches different state depending on the last command.
 * Received frames land in a ring of 256-byte pages between the current page, where the controller
 * stores, and the boundary, which the driver moves. Sent frames leave through a callback, and a
 * back-to-back link joins two controllers in the last test.
 */
#include "../vanta_nic.h"
#include "../vanta_wire.h"

#include <gtest/gtest.h>

#include <numeric>

namespace host {
namespace {

constexpr uint8_t station_a[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr uint8_t station_b[6] = {0x00, 0x66, 0x77, 0x88, 0x99, 0xaa};
// ring_end is exclusive, so the ring has 0x60 - 0x46 = 26 pages.
constexpr uint8_t tx_page = 0x40, ring_first = 0x46, ring_end = 0x60;

// Brings a controller up the way a driver does: ring, station address, filter,
// then start with the given receive configuration.
void start(vanta_nic& nic, const uint8_t (&station)[6], uint8_t rcr = 0x04) {
  // In these commands 0x21 stops the controller on page 0, 0x61 does so on page 1, and 0x22 starts
  // it on page 0.
  nic.write(0, 0x21);
  nic.write(14, 0x48);
  nic.write(1, ring_first);
  nic.write(2, ring_end);
  // The boundary is the ring's last page, just behind the current page set below, which makes the
  // ring empty.
  nic.write(3, ring_end - 1);
  nic.write(4, tx_page);
  nic.write(0, 0x61);
  for (int i = 0; i < 6; ++i) nic.write(1 + i, station[i]);
  // On page 1, register 7 is the current page; on page 0 it is the interrupt status.
  nic.write(7, ring_first);
  nic.write(0, 0x21);
  // Clears old status bits before the next write opens the interrupt mask, so that no stale one
  // raises the line.
  nic.write(7, 0xff);
  nic.write(15, 0x3f);
  nic.write(0, 0x22);
  nic.write(13, 0x00);
  nic.write(12, rcr);
}

// The destination overwrites the first six bytes, so length must be at least 6. Different fill
// values give frames that can be told apart.
std::vector<uint8_t> frame_to(const uint8_t* dest, size_t length, uint8_t fill = 0) {
  std::vector<uint8_t> f(length);
  std::iota(f.begin(), f.end(), fill);
  std::copy(dest, dest + 6, f.begin());
  return f;
}

std::vector<uint8_t> ring_bytes(vanta_nic& nic, uint8_t page, size_t offset, size_t length) {
  std::vector<uint8_t> out;
  size_t at = page * 256u + offset;
  for (size_t i = 0; i < length; ++i) {
    // Past the last page the address falls back by the ring's 26 pages: 0x6000 becomes 0x4600.
    if (at >= ring_end * 256u) at -= (ring_end - ring_first) * 256u;
    out.push_back(nic.memory()[at++]);
  }
  return out;
}

TEST(VantaNic, PagesSelectStationFilterAndCurrentPage) {
  vanta_nic nic(station_a);
  nic.write(0, 0x61);
  nic.write(3, 0xab);
  nic.write(7, 0x50);
  // Registers 8 to 15 of page 1 hold the multicast filter, so 11 is its byte 3; the station
  // address starts at register 1, so 3 is its byte 2.
  nic.write(11, 0xcd);
  EXPECT_EQ(nic.read(0), 0x61);
  EXPECT_EQ(nic.read(3), 0xab);
  EXPECT_EQ(nic.read(7), 0x50);
  EXPECT_EQ(nic.read(11), 0xcd);
  nic.write(0, 0x21);
  nic.write(3, 0x12);  // boundary, not the station address
  EXPECT_EQ(nic.read(3), 0x12);
  EXPECT_EQ(nic.station(2), 0xab);
  EXPECT_EQ(nic.current_page(), 0x50);
  EXPECT_EQ(nic.multicast_filter(3), 0xcd);
  EXPECT_EQ(nic.boundary(), 0x12);
}

TEST(VantaNic, StoresFramesBehindARingHeaderAndWrapsAtTheRingEnd) {
  vanta_nic nic(station_a);
  start(nic, station_a);
  // 2 pages short of the end, so the second frame of 600 bytes wraps.
  nic.write(0, 0x62);
  nic.write(7, ring_end - 2);
  nic.write(0, 0x22);
  // The boundary follows to one page behind the new current page, so the ring still counts as
  // empty.
  nic.write(3, ring_end - 3);
  // A frame and its 4-byte header advance the ring by count / 256 + 1 pages. For 600 bytes, 604 /
  // 256 + 1 = 3 pages: 0x5f, 0x46 and 0x47, so the next is 0x48.
  struct step {
    size_t length;
    uint8_t page, next;
  } steps[] = {
      {60, ring_end - 2, ring_end - 1},
      {600, ring_end - 1, ring_first + 2},
      {252, ring_first + 2, ring_first + 4},  // count 256 leaves the second page empty
      {253, ring_first + 4, ring_first + 6},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.length);
    const auto f = frame_to(station_a, s.length, static_cast<uint8_t>(s.length));
    nic.receive(f);
    const uint8_t* h = nic.memory() + s.page * 256;
    EXPECT_EQ(h[0], 0x01);
    EXPECT_EQ(h[1], s.next);
    // The stored count is low byte first and includes the four header bytes.
    EXPECT_EQ(h[2] | h[3] << 8, static_cast<int>(s.length + 4));
    EXPECT_EQ(ring_bytes(nic, s.page, 4, s.length), f);
    EXPECT_EQ(nic.current_page(), s.next);
  }
  EXPECT_EQ(nic.isr() & 0x01, 0x01);
  EXPECT_EQ(nic.stored(), 4u);
}

TEST(VantaNic, ReceiveConfigurationFiltersDestinations) {
  const uint8_t broadcast[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  const uint8_t group[6] = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01};
  const uint8_t other[6] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
  // 0x04 admits broadcasts, 0x08 admits groups whose hash bit is set, and 0x1c takes everything
  // tried here. Neither the hash bit nor 0x08 is enough alone. Status 0x20 marks a group or
  // broadcast destination.
  struct filter_case {
    uint8_t rcr;
    bool hash_bit;
    const uint8_t* dest;
    bool stored;
    uint8_t status;
  } cases[] = {
      {0x04, false, station_a, true, 0x01},  {0x00, false, station_a, true, 0x01},
      {0x04, false, broadcast, true, 0x21},  {0x00, false, broadcast, false, 0},
      {0x04, true, group, false, 0},         {0x0c, false, group, false, 0},
      {0x0c, true, group, true, 0x21},       {0x04, false, other, false, 0},
      {0x1c, false, other, true, 0x01},      {0x1c, false, group, true, 0x21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rcr " << int{c.rcr} << " dest " << int{c.dest[0]} << " hash " << c.hash_bit);
    vanta_nic nic(station_a);
    start(nic, station_a, c.rcr);
    if (c.hash_bit) {
      nic.write(0, 0x62);
      // Sets bit 7 of filter byte 3, which is where this group address hashes to.
      nic.write(8 + 3, 0x80);
      nic.write(0, 0x22);
    }
    nic.receive(frame_to(c.dest, 64));
    EXPECT_EQ(nic.stored(), c.stored ? 1u : 0u);
    if (c.stored) {
      EXPECT_EQ(nic.memory()[ring_first * 256], c.status);
    }
  }
}

TEST(VantaNic, MulticastHashPlacesTheAllHostsGroupInBit7OfByte3) {
  const uint8_t all_hosts[6] = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01};
  EXPECT_EQ(vanta_nic::multicast_hash(all_hosts), 3u * 8 + 7);
}

TEST(VantaNic, MonitorModeStoresNothingAndCountsMissed) {
  vanta_nic nic(station_a);
  // With 0x20 a matching frame is counted in register 15 but not stored.
  start(nic, station_a, 0x20);
  nic.receive(frame_to(station_a, 64));
  EXPECT_EQ(nic.stored(), 0u);
  EXPECT_EQ(nic.read(15), 1);
}

TEST(VantaNic, StoppedControllerReceivesNothing) {
  vanta_nic nic(station_a);
  start(nic, station_a);
  nic.write(0, 0x21);
  nic.receive(frame_to(station_a, 64));
  EXPECT_EQ(nic.stored(), 0u);
  // A loss while stopped has its own count and leaves the missed-frame tally in register 15 at
  // zero.
  EXPECT_EQ(nic.stopped_losses(), 1u);
  EXPECT_EQ(nic.read(15), 0);
}

TEST(VantaNic, FullRingRaisesOverwriteAndLosesFramesUntilAcknowledged) {
  vanta_nic nic(station_a);
  start(nic, station_a);
  // 26 pages, one always kept free: 25 one-page frames fit.
  for (int i = 0; i < 25; ++i) nic.receive(frame_to(station_a, 100));
  EXPECT_EQ(nic.stored(), 25u);
  EXPECT_EQ(nic.isr() & 0x10, 0);
  nic.receive(frame_to(station_a, 100));
  EXPECT_EQ(nic.isr() & 0x10, 0x10);
  // Reading frees room, but the pending overwrite still holds reception off.
  nic.write(3, ring_first + 3);
  nic.receive(frame_to(station_a, 100));
  EXPECT_EQ(nic.stored(), 25u);
  // One frame found the ring full and one met the pending overwrite.
  EXPECT_EQ(nic.overrun_losses(), 2u);
  EXPECT_EQ(nic.read(15), 2);
  // Writing the overwrite bit back clears it, and reception resumes in the pages freed above.
  nic.write(7, 0x10);
  nic.receive(frame_to(station_a, 100));
  EXPECT_EQ(nic.stored(), 26u);
}

TEST(VantaNic, BoundaryJustBelowTheRingStandsForItsLastPage) {
  vanta_nic nic(station_a);
  start(nic, station_a);
  // 0x45 lies outside the ring and is treated as 0x5f, so the capacity is again 25 frames.
  nic.write(3, ring_first - 1);
  for (int i = 0; i < 25; ++i) nic.receive(frame_to(station_a, 100));
  EXPECT_EQ(nic.stored(), 25u);
  nic.receive(frame_to(station_a, 100));
  EXPECT_EQ(nic.overrun_losses(), 1u);
}

TEST(VantaNic, InterruptMaskDrivesTheLineAndStatusClearsByWritingOnes) {
  vanta_nic nic(station_a);
  std::vector<bool> edges;
  nic.on_irq_line = [&](bool level) { edges.push_back(level); };
  start(nic, station_a);
  nic.write(15, 0x00);
  nic.receive(frame_to(station_a, 64));
  EXPECT_FALSE(nic.irq_line());
  // The frame's status bit was kept while masked, so opening the mask raises the line at once.
  nic.write(15, 0x3f);
  EXPECT_TRUE(nic.irq_line());
  nic.raise_status(0x40);  // not an interrupt source under 0x3f
  nic.write(7, 0x02);      // clears nothing that is set
  EXPECT_EQ(nic.isr(), 0x41);
  nic.write(7, 0x01);
  EXPECT_FALSE(nic.irq_line());
  EXPECT_EQ(nic.isr(), 0x40);
  EXPECT_EQ(edges, (std::vector<bool>{true, false}));
}

TEST(VantaNic, TalliesCountResetWhenReadAndAskForReadingPastHalfway) {
  vanta_nic nic(station_a);
  start(nic, station_a);
  nic.receive_crc_error();
  nic.receive_alignment_error();
  nic.receive_alignment_error();
  EXPECT_EQ(nic.isr(), 0x04);
  // Register 13 tallies alignment errors and register 14 CRC errors; reading one resets it.
  EXPECT_EQ(nic.read(13), 2);
  EXPECT_EQ(nic.read(14), 1);
  EXPECT_EQ(nic.read(13), 0);
  // The read above emptied the CRC tally, so 127 errors stay just below the mark and the next one
  // reaches 0x80 and sets status 0x20.
  for (int i = 0; i < 0x7f; ++i) nic.receive_crc_error();
  EXPECT_EQ(nic.isr() & 0x20, 0);
  nic.receive_crc_error();
  EXPECT_EQ(nic.isr() & 0x20, 0x20);
  // The tally stops at 0xff: 128 + 512 errors would wrap an 8-bit counter to 0x80.
  for (int i = 0; i < 0x200; ++i) nic.receive_crc_error();
  EXPECT_EQ(nic.read(14), 0xff);
}

TEST(VantaNic, TransmitStaysInProgressUntilCompletedWithTheChosenStatus) {
  struct tx_case {
    uint8_t tsr;
    uint8_t isr;
    // Bit 0 of the transmit status decides: with it the frame goes out and status 0x02 is raised,
    // whatever else is set. Without it nothing leaves and 0x08 is raised.
    bool on_wire;
  } cases[] = {{0x01, 0x02, true}, {0x05, 0x02, true}, {0x11, 0x02, true},
               {0x08, 0x08, false}, {0x20, 0x08, false}, {0x10, 0x08, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.tsr});
    vanta_nic nic(station_a);
    std::vector<std::vector<uint8_t>> wire;
    nic.on_wire = [&](const std::vector<uint8_t>& f) { wire.push_back(f); };
    start(nic, station_a);
    const auto f = frame_to(station_b, 300, 7);
    std::copy(f.begin(), f.end(), nic.memory() + (tx_page + 6) * 256);
    // The length is split over two registers: 300 is 0x12c, so 0x2c and 0x01.
    nic.write(5, 300 & 0xff);
    nic.write(6, 300 >> 8);
    nic.write(4, tx_page + 6);
    nic.write(0, 0x26);
    EXPECT_TRUE(nic.transmitting());
    EXPECT_EQ(nic.read(0) & 0x04, 0x04);
    nic.write(0, 0x26);  // ignored while busy
    nic.set_transmit_status(c.tsr);
    nic.complete_transmit();
    EXPECT_EQ(nic.read(0) & 0x04, 0);
    EXPECT_EQ(nic.read(4), c.tsr);
    EXPECT_EQ(nic.isr(), c.isr);
    ASSERT_EQ(wire.size(), c.on_wire ? 1u : 0u);
    if (c.on_wire) {
      EXPECT_EQ(wire[0], f);
    }
  }
}

TEST(VantaNic, LoopbackKeepsFramesOffTheWireAndStopAbandonsATransmission) {
  vanta_nic nic(station_a);
  int sent = 0;
  nic.on_wire = [&](const std::vector<uint8_t>&) { ++sent; };
  start(nic, station_a);
  // Transmissions now finish inside the command write, so no complete_transmit() is needed.
  nic.set_auto_complete(true);
  nic.write(5, 60);
  nic.write(13, 0x02);
  nic.write(0, 0x26);
  EXPECT_EQ(sent, 0);
  // A looped-back frame still reports success.
  EXPECT_EQ(nic.isr() & 0x02, 0x02);
  nic.write(13, 0x00);
  nic.write(0, 0x26);
  EXPECT_EQ(sent, 1);

  nic.set_auto_complete(false);
  // Removes the status of the two finished transmissions, so the 0x0a check below sees just the
  // abandoned one.
  nic.write(7, 0xff);
  nic.write(0, 0x26);
  nic.write(0, 0x21);
  EXPECT_FALSE(nic.transmitting());
  nic.complete_transmit();
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(nic.isr() & 0x0a, 0);
  nic.write(0, 0x24);  // transmit without start: stopped, nothing goes
  EXPECT_FALSE(nic.transmitting());
}

TEST(VantaNic, FrameLeavesBeforeTheInterruptWhoseHandlerStartsTheNext) {
  vanta_nic nic(station_a);
  std::vector<std::vector<uint8_t>> wire;
  nic.on_wire = [&](const std::vector<uint8_t>& f) { wire.push_back(f); };
  start(nic, station_a);
  const auto first = frame_to(station_b, 60, 1), second = frame_to(station_b, 60, 2);
  std::copy(first.begin(), first.end(), nic.memory() + tx_page * 256);
  std::copy(second.begin(), second.end(), nic.memory() + (tx_page + 6) * 256);
  nic.write(5, 60);
  nic.write(0, 0x26);
  // Runs inside complete_transmit() and points the transmitter at the second frame. If the first
  // frame were fetched after the interrupt, the second would be sent in its place.
  nic.on_irq_line = [&](bool level) {
    // Acknowledging below lowers the line, which calls this handler again with false; that call
    // must do nothing.
    if (!level) return;
    nic.write(7, 0x02);
    nic.write(4, tx_page + 6);
    nic.write(0, 0x26);
  };
  nic.complete_transmit();
  // Without the handler, the second completion does not start a third transmission.
  nic.on_irq_line = nullptr;
  nic.complete_transmit();
  EXPECT_EQ(wire, (std::vector<std::vector<uint8_t>>{first, second}));
}

TEST(VantaNic, RemoteDmaMovesBytesAndWordsThroughTheDataPort) {
  // Bit 0x02 of the configuration swaps the byte order of words: bytes 0x12 0x34 read as 0x3412
  // without it and as 0x1234 with it. In byte mode, 0x48, a word access still moves two bytes.
  struct dma_case {
    uint8_t dcr;
    uint16_t word;  // first word read from bytes 0x12 0x34
  } cases[] = {{0x48, 0x3412}, {0x49, 0x3412}, {0x4b, 0x1234}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.dcr});
    vanta_nic nic(station_a);
    nic.write(14, c.dcr);
    // Remote address 0x5000 and count 4: one word and two single bytes use it up, and the last of
    // them raises status 0x40.
    nic.write(8, 0x00);
    nic.write(9, 0x50);
    nic.write(10, 4);
    nic.write(11, 0);
    nic.write(0, 0x12);
    nic.write_word(vanta_nic::data_port, c.word);
    nic.write(vanta_nic::data_port, 0x56);
    EXPECT_EQ(nic.isr() & 0x40, 0);
    nic.write(vanta_nic::data_port, 0x78);
    EXPECT_EQ(nic.isr() & 0x40, 0x40);
    nic.write(vanta_nic::data_port, 0x99);  // past the count: lost
    EXPECT_EQ(nic.memory()[0x5000], 0x12);
    EXPECT_EQ(nic.memory()[0x5001], 0x34);
    EXPECT_EQ(nic.memory()[0x5004], 0);

    // Clears the completion flag so that the check after the reads sees a new one.
    nic.write(7, 0x40);
    nic.write(8, 0x00);
    nic.write(9, 0x50);
    nic.write(10, 4);
    nic.write(0, 0x0a);
    EXPECT_EQ(nic.read_word(vanta_nic::data_port), c.word);
    EXPECT_EQ(nic.read(vanta_nic::data_port), 0x56);
    EXPECT_EQ(nic.read(vanta_nic::data_port), 0x78);
    EXPECT_EQ(nic.isr() & 0x40, 0x40);
  }
}

TEST(VantaNic, FactoryStationAddressLeadsCardMemory) {
  vanta_nic nic(station_b);
  // Reads six bytes from card address 0 without programming the station registers, so the data
  // comes from the constructor's address.
  nic.write(8, 0);
  nic.write(9, 0);
  nic.write(10, 6);
  nic.write(0, 0x0a);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(nic.read(vanta_nic::data_port), station_b[i]);
}

TEST(VantaNic, ResetPortStopsTheControllerAndAbandonsItsWork) {
  vanta_nic nic(station_a);
  start(nic, station_a);
  nic.write(7, 0xff);
  nic.write(0, 0x26);
  // Reading is enough to reset, and an address above the port's first one works too.
  nic.read(vanta_nic::reset_port + 7);
  EXPECT_EQ(nic.resets(), 1u);
  EXPECT_FALSE(nic.transmitting());
  EXPECT_EQ(nic.isr() & 0x80, 0x80);
  // The stop bit is set and the start bit clear, which is why the next frame is not stored.
  EXPECT_EQ(nic.command() & 0x03, 0x01);
  nic.receive(frame_to(station_a, 64));
  EXPECT_EQ(nic.stored(), 0u);
}

TEST(VantaNic, RecordsEveryAccessWithItsPage) {
  vanta_nic nic(station_a);
  nic.write(0, 0x61);
  nic.write(7, 0x46);
  nic.read(7);
  nic.write(0, 0x20);
  nic.read(7);
  using a = vanta_nic::access;
  // Fields are write flag, page, register, width in bits and value. The page is the one in force
  // before the access, so the command that leaves page 1 is recorded under page 1.
  EXPECT_EQ(nic.accesses(), (std::vector<a>{{true, 0, 0, 8, 0x61},
                                             {true, 1, 7, 8, 0x46},
                                             {false, 1, 7, 8, 0x46},
                                             {true, 1, 0, 8, 0x20},
                                             {false, 0, 7, 8, 0x80}}));
  EXPECT_EQ(nic.writes().size(), 3u);
  nic.record_accesses(false);
  nic.read(7);
  EXPECT_EQ(nic.accesses().size(), 5u);
}

TEST(VantaNic, AccessHookRunsAfterEachAccessButNotInsideItself) {
  vanta_nic nic(station_a);
  int calls = 0;
  nic.after_access = [&] {
    ++calls;
    // This access is made from within the hook; if it ran the hook again, the recursion would not
    // end.
    nic.read(7);
  };
  nic.read(7);
  nic.write(7, 0);
  EXPECT_EQ(calls, 2);
}

TEST(VantaWire, FramesSentOnOneSideArriveOnTheOther) {
  vanta_nic a(station_a), b(station_b);
  connect_back_to_back(a, b);
  start(a, station_a);
  start(b, station_b);
  // With automatic completion a frame is in the other ring by the time the transmit command
  // returns, so the checks need no further step.
  a.set_auto_complete(true);
  b.set_auto_complete(true);
  const auto to_b = frame_to(station_b, 80, 1);
  std::copy(to_b.begin(), to_b.end(), a.memory() + tx_page * 256);
  a.write(5, 80);
  a.write(0, 0x26);
  ASSERT_EQ(b.stored(), 1u);
  // Offset 4 skips the ring header.
  EXPECT_EQ(ring_bytes(b, ring_first, 4, 80), to_b);
  EXPECT_TRUE(b.irq_line());

  const auto to_other = frame_to(station_b, 80, 2);
  std::copy(to_other.begin(), to_other.end(), b.memory() + tx_page * 256);
  b.write(5, 80);
  b.write(0, 0x26);  // addressed to b itself: a's filter refuses it
  EXPECT_EQ(a.stored(), 0u);
}

}  // namespace
}  // namespace host
