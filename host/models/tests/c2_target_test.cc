/*
 * Exercises a model of a C2 debug target at line level, as a host with a clock, a data line and a
 * drive switch. The bench builds bits from strobes, frames from bits and flash commands from
 * frames, on a simulated nanosecond clock that moves when the bench or a test adds to it. Flash
 * work follows a fixed order: write the two enabling bytes, let them settle, select the flash data
 * register, send a command, then read its reply. The tests compare the model's records of strobes,
 * frames, resets and bytes with what was sent.
 */
#include "../c2_target.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace host {
namespace {

// A minimal C2 host that works the model's lines the way a port core would,
// on a clock that advances 1 µs per half of each strobe.
struct bench {
  uint64_t now = 0;
  c2_target target;

  // The clock callback holds this bench's address, so a bench must stay where it was built.
  explicit bench(c2_target::identity id = {0x16, 0x02, 512, 4}) : target(id, [this] { return now; }) {}

  void strobe() {
    target.set_clock(false);
    now += 1000;
    target.set_clock(true);
    now += 1000;
  }
  // Holds the clock low for 25 µs instead of a strobe's 1 µs, which the target takes as a reset
  // and not as a bit.
  void reset_pulse() {
    target.set_clock(false);
    now += 25000;
    target.set_clock(true);
    now += 1000;
  }
  // The level goes on the line before the strobe, so the target finds it settled at the clock
  // edge.
  void out(bool bit) {
    target.set_host_data(bit);
    strobe();
  }
  void out_byte(uint8_t b) {
    for (int i = 0; i < 8; ++i) out((b >> i) & 1);
  }
  // Samples after each strobe, since that is when the target has put its bit out. For 0x01 the
  // first sample sets 0x80 and the seven later shifts bring it down to 0x01.
  uint8_t in_byte() {
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) {
      v = static_cast<uint8_t>(v >> 1);
      strobe();
      if (target.data_line()) v |= 0x80;
    }
    return v;
  }
  // Gives up after `tries` strobes without a high line; the caller then leaves the frame without a
  // STOP.
  bool wait(unsigned tries = 20) {
    for (unsigned i = 0; i < tries; ++i) {
      strobe();
      if (target.data_line()) return true;
    }
    return false;
  }
  // START is strobed with the line released, then the two instruction bits are driven. The host is
  // still driving on return, so the caller must release the line before the target can answer.
  void start(bool first, bool second) {
    strobe();
    target.set_host_drive(true);
    out(first);
    out(second);
  }
  void write_address(uint8_t a) {
    start(1, 1);
    out_byte(a);
    target.set_host_drive(false);
    strobe();
  }
  // A status read has no length bits and no WAIT: the byte follows as soon as the host lets go of
  // the line.
  uint8_t read_status() {
    start(0, 1);
    target.set_host_drive(false);
    uint8_t v = in_byte();
    strobe();
    return v;
  }
  // Reads one byte from whichever register was last selected. Both length bits are 0, and an empty
  // result means that WAIT was never answered.
  std::optional<uint8_t> read_data() {
    start(0, 0);
    out(0);
    out(0);
    target.set_host_drive(false);
    if (!wait()) return std::nullopt;
    uint8_t v = in_byte();
    strobe();
    return v;
  }
  // Here WAIT comes after the data byte, so false means the target did not confirm a byte that was
  // already sent in full.
  bool write_data(uint8_t d) {
    start(1, 0);
    out(0);
    out(0);
    out_byte(d);
    target.set_host_drive(false);
    if (!wait()) return false;
    strobe();
    return true;
  }
  std::optional<uint8_t> read_register(uint8_t reg) {
    write_address(reg);
    return read_data();
  }
  // Polls the status until `bit` reads as `set`.
  bool poll(uint8_t bit, bool set, unsigned tries) {
    // Each try is a complete status frame, so busy or delay counts that the target measures in
    // status reads run down here.
    for (unsigned i = 0; i < tries; ++i)
      if (((read_status() & bit) != 0) == set) return true;
    return false;
  }
  // 0x02 must be followed directly by 0x01, and flash commands are refused until 20 ms later; 25
  // ms leaves a margin. The control register stays selected afterwards.
  void enable_programming() {
    write_address(c2_target::reg_flash_control);
    write_data(0x02);
    write_data(0x01);
    now += 25'000'000;
  }
  // Writes a flash programming data byte and waits until it is taken in.
  void send(uint8_t b) {
    write_data(b);
    // ASSERT_TRUE needs a function that returns void, and a failure leaves send() but not the test
    // that called it.
    ASSERT_TRUE(poll(c2_target::status_input_busy, false, 20));
  }
  std::optional<uint8_t> reply() {
    if (!poll(c2_target::status_output_ready, true, 100)) return std::nullopt;
    return read_data();
  }
  // Selects the flash data register anew for each command, because enable_programming() leaves
  // another one selected. The command byte must be taken in before its reply is polled for.
  std::optional<uint8_t> command(uint8_t code) {
    write_address(c2_target::reg_flash_data);
    write_data(code);
    if (!poll(c2_target::status_input_busy, false, 20)) return std::nullopt;
    return reply();
  }
  std::optional<uint8_t> block_head(uint8_t code, uint16_t address, uint8_t length) {
    auto r = command(code);
    // A refusal ends the exchange before any address is sent. A timeout returns here too, as an
    // empty optional is unequal to reply_ok.
    if (r != c2_target::reply_ok) return r;
    send(static_cast<uint8_t>(address >> 8));
    send(static_cast<uint8_t>(address));
    send(length);
    return reply();
  }
};

TEST(C2Target, AnswersRegisterReadsWithItsIdentity) {
  bench b({0xA5, 0x3C, 64, 2});
  const struct {
    uint8_t reg, expected;
  } cases[] = {{c2_target::reg_device_id, 0xA5}, {c2_target::reg_revision_id, 0x3C}, {0x77, 0x00}};
  for (auto c : cases) {
    SCOPED_TRACE(int{c.reg});
    EXPECT_EQ(b.read_register(c.reg), c.expected);
    EXPECT_EQ(b.target.selected_register(), c.reg);
  }
  EXPECT_EQ(b.target.protocol_errors(), 0u);
  EXPECT_EQ(b.target.contentions(), 0u);
  for (const auto& f : b.target.frames()) EXPECT_TRUE(f.stopped);
}

TEST(C2Target, DecodesAddressBitsLeastSignificantFirst) {
  bench b;
  b.write_address(0xB4);
  const auto& s = b.target.strobes();
  // One START, two instruction bits, eight address bits and one STOP.
  ASSERT_EQ(s.size(), 12u);
  EXPECT_FALSE(s[0].host_driving);  // START
  // Instruction 1, 1, then 0xB4 (1011 0100) from bit 0 upwards.
  const bool sent[] = {1, 1, 0, 0, 1, 0, 1, 1, 0, 1};
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_TRUE(s[i + 1].host_driving) << i;
    EXPECT_EQ(s[i + 1].host_level, sent[i]) << i;
  }
  EXPECT_FALSE(s[11].host_driving);  // STOP
  EXPECT_EQ(b.target.selected_register(), 0xB4);
}

TEST(C2Target, SendsReadBitsLeastSignificantFirstAfterEachStrobe) {
  bench b({0x01, 0x80, 64, 1});
  b.write_address(c2_target::reg_device_id);
  b.start(0, 0);
  b.out(0);
  b.out(0);
  b.target.set_host_drive(false);
  ASSERT_TRUE(b.wait());
  std::vector<bool> seen;
  for (int i = 0; i < 8; ++i) {
    b.strobe();
    seen.push_back(b.target.data_line());
  }
  EXPECT_EQ(seen, (std::vector<bool>{1, 0, 0, 0, 0, 0, 0, 0}));
  // This STOP closes the hand-made frame before read_register() begins another. The 0x80 read next
  // has just its last bit set, the mirror image of 0x01.
  b.strobe();
  EXPECT_EQ(b.read_register(c2_target::reg_revision_id), 0x80);
}

TEST(C2Target, StalledWaitHoldsTheLineLowAndTheNextFrameStillDecodes) {
  // wait() strobes 20 times, so a stall of 19 is answered on the twentieth try and a stall of 20
  // comes one too late.
  const struct {
    unsigned stall;
    bool answered;
  } cases[] = {{0, true}, {5, true}, {19, true}, {20, false}, {c2_target::forever, false}};
  for (auto c : cases) {
    SCOPED_TRACE(c.stall);
    bench b;
    b.target.stall_wait(c.stall);
    b.write_address(c2_target::reg_device_id);
    EXPECT_EQ(b.read_data().has_value(), c.answered);
    b.target.stall_wait(0);
    // A given-up frame has no STOP; the next frame begins with its own START.
    EXPECT_EQ(b.read_register(c2_target::reg_revision_id), 0x02);
    // Two register reads make four frames: address write, data read, address write, data read. The
    // stalled one has index 1.
    ASSERT_EQ(b.target.frames().size(), 4u);
    const auto& stalled = b.target.frames()[1];
    EXPECT_EQ(stalled.kind, c2_target::frame_kind::data_read);
    EXPECT_EQ(stalled.stopped, c.answered);
    // A target that answers at the next START has still moved its byte.
    EXPECT_EQ(stalled.moved, c.stall != c2_target::forever);
    // An answered frame counts just its stalled tries. A stall of 20 counts the host's 20 strobes,
    // and a target that never answers counts one more, 21.
    EXPECT_EQ(stalled.wait_tries, c.answered ? c.stall : 20u + (c.stall == c2_target::forever));
    EXPECT_TRUE(b.target.frames()[3].stopped);
  }
}

TEST(C2Target, WriteStalledInWaitIsNotDelivered) {
  bench b;
  b.enable_programming();
  b.target.stall_wait(c2_target::forever);
  // An address write has no WAIT phase, so it completes although the target is stalled.
  b.write_address(c2_target::reg_flash_data);
  EXPECT_FALSE(b.write_data(c2_target::cmd_device_erase));
  b.target.stall_wait(0);
  EXPECT_TRUE(b.target.bytes_written(c2_target::reg_flash_data).empty());
  EXPECT_EQ(b.read_status() & c2_target::status_output_ready, 0);
}

TEST(C2Target, MissedWaitLosesTheNamedFlashDataByteOnce) {
  bench b;
  b.enable_programming();
  b.target.miss_wait_of(0xDE);
  b.write_address(c2_target::reg_flash_control);
  EXPECT_TRUE(b.write_data(0xDE));  // another register
  ASSERT_EQ(b.command(c2_target::cmd_device_erase), c2_target::reply_ok);
  EXPECT_FALSE(b.write_data(0xDE));
  EXPECT_TRUE(b.write_data(0xDE));
  // The flash data register was sent 0xDE twice but shows it once: the missed byte is not
  // recorded.
  EXPECT_EQ(b.target.bytes_written(c2_target::reg_flash_data),
            (std::vector<uint8_t>{c2_target::cmd_device_erase, 0xDE}));
}

TEST(C2Target, LongClockLowResetsAndIsNoStrobe) {
  bench b;
  b.enable_programming();
  ASSERT_TRUE(b.target.flash_programming_enabled());
  uint64_t strobes = b.target.strobe_count();
  b.reset_pulse();
  EXPECT_EQ(b.target.reset_count(), 1u);
  EXPECT_EQ(b.target.strobe_count(), strobes);
  EXPECT_EQ(b.target.resets().at(0).rise_ns - b.target.resets()[0].fall_ns, 25000u);
  EXPECT_FALSE(b.target.flash_programming_enabled());
  // The reset dropped the enabled state, so the command is refused although the earlier settling
  // time had passed.
  EXPECT_EQ(b.command(c2_target::cmd_device_erase), c2_target::reply_refused);
}

TEST(C2Target, FlashCommandsNeedProgrammingEnabledAndSettled) {
  // The two enabling bytes count only in order and with nothing between them. In the "too early"
  // case the command's own strobes add well under 0.1 ms, so the missing millisecond is not made
  // up.
  const struct {
    const char* what;
    std::vector<uint8_t> control;
    uint64_t settle_ns;
    uint8_t reply;
  } cases[] = {
      {"enabled and settled", {0x02, 0x01}, 20'000'000, c2_target::reply_ok},
      {"too early", {0x02, 0x01}, 19'000'000, c2_target::reply_refused},
      {"never enabled", {}, 30'000'000, c2_target::reply_refused},
      {"wrong order", {0x01, 0x02}, 30'000'000, c2_target::reply_refused},
      {"interrupted", {0x02, 0x00, 0x01}, 30'000'000, c2_target::reply_refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bench b;
    b.write_address(c2_target::reg_flash_control);
    for (uint8_t v : c.control) b.write_data(v);
    b.now += c.settle_ns;
    EXPECT_EQ(b.command(c2_target::cmd_block_read), c.reply);
  }
}

TEST(C2Target, EraseNeedsTheFullKeyInOrder) {
  const struct {
    std::vector<uint8_t> key;
    bool erased;
  } cases[] = {
      {{0xDE, 0xAD, 0xA5}, true},
      {{0xDE, 0xA5, 0xAD}, false},
      {{0xDE, 0xAD}, false},
      {{0xAD, 0xDE, 0xA5}, false},
  };
  for (const auto& c : cases) {
    bench b;
    // Starts from zeros so that an erase shows as 0xFF.
    std::fill(b.target.flash().begin(), b.target.flash().end(), 0x00);
    b.enable_programming();
    ASSERT_EQ(b.command(c2_target::cmd_device_erase), c2_target::reply_ok);
    for (uint8_t k : c.key) b.send(k);
    EXPECT_EQ(b.target.erase_count(), c.erased ? 1u : 0u);
    EXPECT_EQ(b.target.flash()[100], c.erased ? 0xFF : 0x00);
    if (c.erased) {
      EXPECT_EQ(b.reply(), c2_target::reply_ok);
    }
  }
}

TEST(C2Target, BlockWriteClearsBitsAndBlockReadReturnsThem) {
  bench b({0x16, 0x02, 256, 2});
  b.enable_programming();
  // Programming can clear bits but not set them: 0xF3 written over 0x0F leaves 0x03.
  b.target.flash()[0x101] = 0x0F;
  ASSERT_EQ(b.block_head(c2_target::cmd_block_write, 0x100, 3), c2_target::reply_ok);
  // Asserting here and not inside send() ends the test at the first byte that is not taken in.
  for (uint8_t v : {0x5A, 0xF3, 0x80}) {
    ASSERT_TRUE(b.write_data(v));
    ASSERT_TRUE(b.poll(c2_target::status_input_busy, false, 20));
  }
  EXPECT_TRUE(b.poll(c2_target::status_output_ready, true, 5));
  EXPECT_EQ(b.target.bytes_written(c2_target::reg_flash_data),
            (std::vector<uint8_t>{c2_target::cmd_block_write, 0x01, 0x00, 0x03, 0x5A, 0xF3, 0x80}));

  // Starts one byte before the written block and ends one after it, so the 0xFF at both ends shows
  // that the neighbours were left alone.
  ASSERT_EQ(b.block_head(c2_target::cmd_block_read, 0x0FF, 5), c2_target::reply_ok);
  std::vector<uint8_t> got;
  // 0xEE stands for a missing reply, as it differs from the expected bytes.
  for (int i = 0; i < 5; ++i) got.push_back(b.reply().value_or(0xEE));
  EXPECT_EQ(got, (std::vector<uint8_t>{0xFF, 0x5A, 0x03, 0x80, 0xFF}));
  EXPECT_EQ(b.target.protocol_errors(), 0u);
}

TEST(C2Target, PostsTheChosenFinalReplyWhenAnEraseOrBlockWriteIsDone) {
  bench b;
  b.enable_programming();
  b.target.final_reply(c2_target::reply_refused);
  ASSERT_EQ(b.command(c2_target::cmd_device_erase), c2_target::reply_ok);
  for (uint8_t k : {0xDE, 0xAD, 0xA5}) b.send(k);
  EXPECT_EQ(b.reply(), c2_target::reply_refused);
  ASSERT_EQ(b.block_head(c2_target::cmd_block_write, 0, 1), c2_target::reply_ok);
  b.send(0x00);
  EXPECT_EQ(b.reply(), c2_target::reply_refused);
  // The byte was programmed all the same: final_reply() changes what is reported, not what is
  // done.
  EXPECT_EQ(b.target.flash()[0], 0x00);
}

TEST(C2Target, RefusesBlocksOutsideTheFlashEmptyBlocksAndChosenCommands) {
  // The flash has 512 * 2 = 1024 bytes, so address 1023 is the last, while 1022 with length 3
  // would run to 1024. A stage of 0 is not checked, since a refused command gets no address or
  // length.
  const struct {
    const char* what;
    uint8_t code;
    uint16_t address;
    uint8_t length;
    bool refuse_code;
    uint8_t head, stage;  // replies after the command and after the length
  } cases[] = {
      {"last byte", c2_target::cmd_block_read, 1023, 1, false, c2_target::reply_ok, c2_target::reply_ok},
      {"past the end", c2_target::cmd_block_read, 1022, 3, false, c2_target::reply_ok, c2_target::reply_refused},
      {"zero length", c2_target::cmd_block_write, 0, 0, false, c2_target::reply_ok, c2_target::reply_refused},
      {"refused", c2_target::cmd_block_write, 0, 1, true, c2_target::reply_refused, 0},
      {"unknown", 0x09, 0, 1, false, c2_target::reply_refused, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bench b({0x16, 0x02, 512, 2});
    if (c.refuse_code) b.target.refuse_command(c.code);
    b.enable_programming();
    if (c.head != c2_target::reply_ok) {
      EXPECT_EQ(b.command(c.code), c.head);
      continue;
    }
    EXPECT_EQ(b.block_head(c.code, c.address, c.length), c.stage);
  }
}

TEST(C2Target, StatusShowsInputBusyAndDelaysOutputAsTold) {
  const struct {
    unsigned busy_reads, delay_reads;
  } cases[] = {{0, 0}, {1, 1}, {7, 3}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.busy_reads << "/" << c.delay_reads);
    bench b;
    b.target.input_busy_reads(c.busy_reads);
    b.target.output_delay_reads(c.delay_reads);
    b.write_address(c2_target::reg_flash_data);
    b.write_data(0x09);
    unsigned busy = 0, not_ready = 0;
    // Ten reads exceed the largest count, 7, so the totals are exact. Both counts run from the
    // first read: with 7 and 3, the output is ready while the input still shows busy.
    for (int i = 0; i < 10; ++i) {
      uint8_t s = b.read_status();
      busy += (s & c2_target::status_input_busy) != 0;
      not_ready += (s & c2_target::status_output_ready) == 0;
    }
    EXPECT_EQ(busy, c.busy_reads);
    EXPECT_EQ(not_ready, c.delay_reads);
    EXPECT_EQ(b.read_data(), c2_target::reply_refused);
    // Reading the reply takes it away, so the ready bit drops.
    EXPECT_EQ(b.read_status() & c2_target::status_output_ready, 0);
  }
  bench b;
  b.target.input_busy_reads(c2_target::forever);
  b.write_address(c2_target::reg_flash_data);
  b.write_data(0x03);
  EXPECT_FALSE(b.poll(c2_target::status_input_busy, false, 50));
}

TEST(C2Target, RecordsStrobeTimingInterruptStateAndMisuse) {
  bench b;
  bool enabled = true;
  b.target.set_interrupt_probe([&] { return enabled; });
  b.target.set_clock(false);
  b.now += 1000;
  b.target.set_clock(true);
  enabled = false;
  b.target.set_clock(false);
  b.now += 3000;
  b.target.set_clock(true);
  const auto& s = b.target.strobes();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_FALSE(s[0].interrupts_off);
  EXPECT_TRUE(s[1].interrupts_off);
  EXPECT_EQ(s[1].rise_ns - s[1].fall_ns, 3000u);

  // A strobe without the data line where an instruction bit was due, and a
  // host that keeps driving during a read: both counted.
  bench m;
  m.strobe();
  m.strobe();
  EXPECT_EQ(m.target.protocol_errors(), 1u);
  m.target.set_host_drive(true);
  // Instruction 0, 1 asks for a status read. The host still drives at the strobe that follows,
  // which is counted as an error; the contention is counted at the strobe after that.
  m.out(0);
  m.out(1);
  m.strobe();
  EXPECT_EQ(m.target.protocol_errors(), 2u);
  EXPECT_EQ(m.target.contentions(), 0u);
  m.strobe();
  EXPECT_EQ(m.target.contentions(), 1u);
}

}  // namespace
}  // namespace host
