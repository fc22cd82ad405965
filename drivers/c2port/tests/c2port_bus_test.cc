// The C2 frames and the flash sequences, seen on the model's lines.
#include <orvik/errno.h>
#include <orvik/interrupt.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "c2port_rig.h"
#include "kernel/irq.h"

namespace c2test {
namespace {

using frame_kind = c2_target::frame_kind;

// Searches the whole log since it was last cleared, so other messages around the text do not
// matter.
bool logged(const std::string& text) { return host::kernel_log().find(text) != std::string::npos; }

TEST_F(C2Port, DataReadWithoutWaitAnswerGivesUpAfterTwentyTriesWithoutStop) {
  port_rig& r = rig();
  add(r);
  ASSERT_EQ(write(r, "access", "1"), 1);
  r.target.stall_wait(c2_target::forever);
  // Cleared after access is on, so the strobe indices below count from the first frame of the
  // read.
  r.target.clear_records();
  uint64_t waited = host::busy_wait_microseconds();

  EXPECT_EQ(read_result(r, "dev_id"), -EIO);
  // An octal escape takes at most three digits, so this is the byte 1 followed by the character 3,
  // the error level that the kernel puts before a message.
  EXPECT_TRUE(logged("\0013c2port c2port0: cannot read from test\n"));
  // Address write (12 strobes), START, 2 instruction and 2 length bits, 20
  // WAIT tries; no STOP.
  const auto& s = r.target.strobes();
  ASSERT_EQ(s.size(), 37u);
  // The first 17 strobes are the address write (12) and the start of the data read (5); from there
  // on the host has released the line and only polls it.
  for (size_t i = 17; i < 37; ++i) EXPECT_FALSE(s[i].host_driving) << i;
  // 2 µs for each strobe and 1 µs after each failed try.
  EXPECT_EQ(host::busy_wait_microseconds() - waited, 37u * 2 + 20);

  // With the stall lifted the next read succeeds, so the frame left without its STOP does not
  // spoil the one that follows.
  r.target.stall_wait(0);
  EXPECT_EQ(read(r, "dev_id"), "22\n");
}

TEST_F(C2Port, AddressWriteSendsTheBitsLeastSignificantFirst) {
  port_rig& r = rig();
  add(r);
  open_flash(r);
  r.target.clear_records();
  // An erase begins by addressing the flash data register, so its first 12 strobes are one
  // complete address write: START, 2 instruction bits, 8 address bits, STOP.
  ASSERT_EQ(write(r, "flash_erase", "1"), 1);
  const auto& s = r.target.strobes();
  ASSERT_GE(s.size(), 12u);
  EXPECT_FALSE(s[0].host_driving);  // START
  // 0xB4 is 10110100 in binary, which reads 0, 0, 1, 0, 1, 1, 0, 1 from the lowest bit up.
  const bool sent[] = {1, 1, 0, 0, 1, 0, 1, 1, 0, 1};  // instruction, then 0xB4
  // The index is shifted by one because strobe 0 is the START.
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_TRUE(s[i + 1].host_driving) << i;
    EXPECT_EQ(s[i + 1].host_level, sent[i]) << i;
  }
  EXPECT_FALSE(s[11].host_driving);  // STOP
  EXPECT_EQ(r.target.frames().at(0).value, 0xB4);
}

TEST_F(C2Port, RegisterReadsTakeTheBitsLeastSignificantFirst) {
  // 0x01 and 0x80 are mirror images of each other, so a receiver that took the highest bit first
  // would print 128 and 1 the wrong way round.
  const struct {
    uint8_t dev_id, rev_id;
    const char *dev_text, *rev_text;
  } cases[] = {{0x01, 0x80, "1\n", "128\n"}, {0xFF, 0x00, "255\n", "0\n"}, {0x16, 0x5A, "22\n", "90\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dev_text);
    port_rig& r = rig(512, 16, c.dev_id, c.rev_id);
    add(r);
    ASSERT_EQ(write(r, "access", "1"), 1);
    EXPECT_EQ(read(r, "dev_id"), c.dev_text);
    EXPECT_EQ(read(r, "rev_id"), c.rev_text);
    EXPECT_EQ(r.target.protocol_errors(), 0u);
    remove(r);
  }
}

TEST_F(C2Port, BlockTransfersSendOffsetHighByteFirstAndMoveAtMost128Bytes) {
  // The flash has 16 blocks of 512 bytes, 8192 in all. The cases cover a plain transfer, one cut
  // to 128 bytes (length byte 0x80) and one cut by the end of the flash: from 8189, or 0x1FFD,
  // only 3 of 100 bytes remain.
  const struct {
    bool write;
    int64_t offset;
    size_t count;
    ssize_t moved;
    std::vector<uint8_t> head;  // command, offset high, offset low, length
  } cases[] = {
      {false, 0x1234, 4, 4, {0x06, 0x12, 0x34, 0x04}},
      {true, 0x1234, 2, 2, {0x07, 0x12, 0x34, 0x02}},
      {false, 0, 1000, 128, {0x06, 0x00, 0x00, 0x80}},
      {true, 0, 500, 128, {0x07, 0x00, 0x00, 0x80}},
      {false, 8192 - 3, 100, 3, {0x06, 0x1F, 0xFD, 0x03}},
      {true, 8192 - 2, 10, 2, {0x07, 0x1F, 0xFE, 0x02}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.write ? "write @" : "read @") << c.offset);
    port_rig& r = rig(512, 16);
    // Seven is odd, so 256 bytes in a row are all different and a transfer from a wrong nearby
    // offset shows.
    for (size_t i = 0; i < r.target.flash().size(); ++i) r.target.flash()[i] = static_cast<uint8_t>(i * 7);
    auto before = r.target.flash();
    add(r);
    open_flash(r);
    std::string data(c.count, '\0');
    for (size_t i = 0; i < c.count; ++i) data[i] = static_cast<char>(0x0F ^ i);
    if (c.write) {
      EXPECT_EQ(host::write_file(path(r, "flash_data"), data, c.offset), c.moved);
      // Programming can only clear bits, so the result is the old byte ANDed with the new one. At
      // 0x1234 the old byte is 0x6C and the first data byte 0x0F, which leaves 0x0C.
      for (ssize_t i = 0; i < c.moved; ++i)
        EXPECT_EQ(r.target.flash()[c.offset + i], before[c.offset + i] & uint8_t(data[i])) << i;
      // The byte after the block must be untouched. For the write that ends at 8192 the remainder
      // wraps to byte 0, where a target address running over the end would land.
      EXPECT_EQ(r.target.flash()[(c.offset + c.moved) % 8192], before[(c.offset + c.moved) % 8192]);
    } else {
      auto got = host::read_file(path(r, "flash_data"), c.offset, c.count);
      EXPECT_EQ(got.result, c.moved);
      EXPECT_EQ(got.data, std::string(before.begin() + c.offset, before.begin() + c.offset + c.moved));
    }
    auto sent = r.target.bytes_written(c2_target::reg_flash_data);
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 4), c.head);
    // A read sends the four head bytes and no more; a write adds its data, so the one cut to 128
    // bytes sends 132.
    EXPECT_EQ(sent.size(), 4 + (c.write ? size_t(c.moved) : 0));
    EXPECT_EQ(r.target.protocol_errors(), 0u);
    remove(r);
  }
}

// The handlers bound every access by the port's own flash size, whatever
// size its file has.
TEST_F(C2Port, FlashDataHandlersAtTheEndOfTheFlashSendNothing) {
  port_rig& r = rig(512, 16);
  add(r);
  open_flash(r);
  // The handlers are taken from the class and called directly, because the file layer may stop an
  // access at the file's size before it reaches them.
  bin_attribute* attr = r.port->dev->cls->dev_groups[0]->bin_attrs[0];
  ASSERT_STREQ(attr->attr.name, "flash_data");
  host::clear_kernel_log();
  uint64_t strobes = r.target.strobe_count();
  char buffer[16] = {};
  // Reading at the end is an ordinary end of file: 0 and no message. Writing there is an error and
  // is logged.
  EXPECT_EQ(attr->read(nullptr, &r.port->dev->kobj, attr, buffer, 8192, 16), 0);
  EXPECT_EQ(host::kernel_log(), "");
  EXPECT_EQ(attr->write(nullptr, &r.port->dev->kobj, attr, buffer, 8192, 16), -EINVAL);
  EXPECT_EQ(host::kernel_log(), "\0013c2port c2port0: cannot write test flash\n");
  EXPECT_EQ(attr->read(nullptr, &r.port->dev->kobj, attr, buffer, 0, 0), 0);
  // An unchanged strobe count shows that the bounds are tested before the first frame goes out.
  EXPECT_EQ(r.target.strobe_count(), strobes);
  EXPECT_EQ(host::read_file(path(r, "flash_data"), 8192, 16).result, 0);
}

enum class flash_op { erase, read, write };

// Erases, or reads or writes 16 bytes (of 'x') at the offset.
ssize_t run(const port_rig& r, flash_op op, int64_t offset = 0) {
  switch (op) {
    case flash_op::erase:
      // The erase returns the length of the text written, so success is 1 here, against 16 for a
      // full read or write.
      return host::write_file(port_path(r, "flash_erase"), "1");
    case flash_op::read:
      return host::read_file(port_path(r, "flash_data"), offset, 16).result;
    case flash_op::write:
      return host::write_file(port_path(r, "flash_data"), std::string(16, 'x'), offset);
  }
  // Reached only with a value that is none of the enumerators.
  return 0;
}

// The target takes the command byte but keeps reporting its input as busy. The operation must give
// up in the input-idle poll; going on to the output poll would add up to 10000 more status reads.
TEST_F(C2Port, InputBusyThroughoutStopsACommandBeforeTheOutputPoll) {
  const struct {
    flash_op op;
    const char* message;
  } cases[] = {{flash_op::erase, "cannot erase test flash\n"},
               {flash_op::read, "cannot read test flash\n"},
               {flash_op::write, "cannot write test flash\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    port_rig& r = rig();
    add(r);
    open_flash(r);
    r.target.input_busy_reads(c2_target::forever);
    r.target.clear_records();
    host::clear_kernel_log();
    EXPECT_EQ(run(r, c.op), -EIO);
    EXPECT_EQ(host::kernel_log(), std::string("\0013c2port c2port0: ") + c.message);
    // Address write, the command byte, then the 20 status reads of the
    // input-idle poll and nothing else.
    const auto& f = r.target.frames();
    // One address write, one data write and 20 status reads make 22 frames.
    ASSERT_EQ(f.size(), 22u);
    EXPECT_EQ(f[1].kind, frame_kind::data_write);
    for (size_t i = 2; i < f.size(); ++i) EXPECT_EQ(f[i].kind, frame_kind::address_read) << i;
    // Removing the port frees its id, so the next round's port is c2port0 again, as the expected
    // message says.
    remove(r);
  }
}

// A reply other than 0x0D to the command byte turns into -EBUSY, and the operation must stop there
// for erase, read and write alike.
TEST_F(C2Port, RefusedCommandGivesBusyAndSendsNothingFurther) {
  const struct {
    flash_op op;
    uint8_t code;
    const char* message;
  } cases[] = {{flash_op::erase, c2_target::cmd_device_erase, "cannot erase test flash\n"},
               {flash_op::read, c2_target::cmd_block_read, "cannot read test flash\n"},
               {flash_op::write, c2_target::cmd_block_write, "cannot write test flash\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    port_rig& r = rig();
    add(r);
    open_flash(r);
    r.target.refuse_command(c.code);
    r.target.clear_records();
    host::clear_kernel_log();
    EXPECT_EQ(run(r, c.op), -EBUSY);
    EXPECT_EQ(host::kernel_log(), std::string("\0013c2port c2port0: ") + c.message);
    // The command byte is the only one sent: no arming byte, offset or data follows a refusal.
    EXPECT_EQ(r.target.bytes_written(c2_target::reg_flash_data), std::vector<uint8_t>{c.code});
    EXPECT_EQ(r.target.frames().back().kind, frame_kind::data_read);  // the reply
    remove(r);
  }
}

// The last strobes on the bus are a data write of `value` and the 20 WAIT
// tries that the target left unanswered.
bool ends_in_unanswered_write(const std::vector<c2_target::clock_pulse>& s, uint8_t value) {
  // Such a write takes 33 strobes: START, 4 instruction and length bits, 8 data bits and 20 WAIT
  // tries. In a record of just that length head is 1, data 5 and wait 13.
  if (s.size() < 33) return false;
  const size_t wait = s.size() - 20, data = wait - 8, head = data - 4;
  if (s[head - 1].host_driving) return false;  // START
  // The instruction bits 1, 0 mean a data write, and the length bits 0, 0 mean one byte.
  const bool instruction_and_length[] = {1, 0, 0, 0};
  for (size_t i = 0; i < 4; ++i)
    if (!s[head + i].host_driving || s[head + i].host_level != instruction_and_length[i]) return false;
  // The value goes out lowest bit first, so bit i belongs to strobe data + i.
  for (size_t i = 0; i < 8; ++i)
    if (!s[data + i].host_driving || s[data + i].host_level != ((value >> i) & 1)) return false;
  // During WAIT the host must have released the line. A STOP or a further frame would also shift
  // the positions checked above.
  for (size_t i = wait; i < s.size(); ++i)
    if (s[i].host_driving) return false;
  return true;
}

// Each case loses one byte of a sequence: the command, an arming byte, an offset byte, the length
// or the first data byte. The operation must end at that byte with -EIO, without sending the rest
// and without changing the flash.
TEST_F(C2Port, FlashDataByteTheTargetDoesNotTakeFailsTheOperationAtOnce) {
  const char* erase = "cannot erase test flash\n";
  const char* read = "cannot read test flash\n";
  const char* write = "cannot write test flash\n";
  // Offset 0x1234, length 16 (0x10), data 'x' (0x78).
  const struct {
    flash_op op;
    // The byte is picked by value. This works because the values in one sequence differ, apart
    // from the repeated 'x', whose first copy already ends the write.
    uint8_t lost;
    std::vector<uint8_t> taken;  // before the lost byte
    const char* message;
  } cases[] = {
      {flash_op::erase, 0x03, {}, erase},
      {flash_op::erase, 0xDE, {0x03}, erase},
      {flash_op::erase, 0xAD, {0x03, 0xDE}, erase},
      {flash_op::erase, 0xA5, {0x03, 0xDE, 0xAD}, erase},
      {flash_op::read, 0x06, {}, read},
      {flash_op::read, 0x12, {0x06}, read},
      {flash_op::read, 0x34, {0x06, 0x12}, read},
      {flash_op::read, 0x10, {0x06, 0x12, 0x34}, read},
      {flash_op::write, 0x07, {}, write},
      {flash_op::write, 0x12, {0x07}, write},
      {flash_op::write, 0x34, {0x07, 0x12}, write},
      {flash_op::write, 0x10, {0x07, 0x12, 0x34}, write},
      {flash_op::write, 'x', {0x07, 0x12, 0x34, 0x10}, write},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.message << "lost 0x" << std::hex << int{c.lost});
    port_rig& r = rig();
    // 0x5A shows both kinds of damage: an erase would make it 0xFF, and programming 'x' (0x78)
    // over it would leave 0x58.
    std::fill(r.target.flash().begin(), r.target.flash().end(), 0x5A);
    add(r);
    open_flash(r);
    r.target.miss_wait_of(c.lost);
    r.target.clear_records();
    host::clear_kernel_log();
    EXPECT_EQ(run(r, c.op, 0x1234), -EIO);
    EXPECT_EQ(host::kernel_log(), std::string("\0013c2port c2port0: ") + c.message);
    // The target records only bytes it took, so the lost one is absent here and is looked for in
    // the strobes instead.
    EXPECT_EQ(r.target.bytes_written(c2_target::reg_flash_data), c.taken);
    EXPECT_TRUE(ends_in_unanswered_write(r.target.strobes(), c.lost));
    EXPECT_EQ(r.target.erase_count(), 0u);
    EXPECT_EQ(std::count(r.target.flash().begin(), r.target.flash().end(), 0x5A), 8192);
    remove(r);
  }
}

TEST_F(C2Port, EraseWhoseFirstArmingByteIsLostFailsAndNothingPassesForErased) {
  port_rig& r = rig();
  // Programming can only clear bits, so over zeros the pattern can read back at the end only if a
  // real erase came first.
  std::fill(r.target.flash().begin(), r.target.flash().end(), 0x00);
  add(r);
  open_flash(r);
  r.target.miss_wait_of(0xDE);
  host::clear_kernel_log();
  EXPECT_EQ(write(r, "flash_erase", "1"), -EIO);
  EXPECT_EQ(host::kernel_log(), "\0013c2port c2port0: cannot erase test flash\n");
  EXPECT_EQ(r.target.erase_count(), 0u);

  // The target still waits for its key and gives the next command no reply.
  const std::string pattern(16, '\x5a');
  host::clear_kernel_log();
  EXPECT_EQ(host::write_file(path(r, "flash_data"), pattern), -EIO);
  EXPECT_EQ(host::kernel_log(), "\0013c2port c2port0: cannot write test flash\n");
  EXPECT_EQ(r.target.flash()[0], 0x00);

  // The reset gets the target out of its wait for the key. It also clears flash_access, so
  // programming must be enabled again before the erase.
  ASSERT_EQ(write(r, "reset", "1"), 1);
  ASSERT_EQ(write(r, "flash_access", "1"), 1);
  ASSERT_EQ(write(r, "flash_erase", "1"), 1);
  EXPECT_EQ(host::write_file(path(r, "flash_data"), pattern), 16);
  EXPECT_EQ(host::read_file(path(r, "flash_data"), 0, 16).data, pattern);
}

// Taken as a command, the offset byte 0x07 would start a block write whose
// address is 0x0005 (0x00, 0x05) and whose length is the first data byte.
TEST_F(C2Port, CommandByteLostAfterABlockWriteIsNotAcceptedThroughThatWritesReply) {
  port_rig& r = rig();
  add(r);
  open_flash(r);
  // This write succeeds and its final reply must be consumed; left unread, it would pass as the
  // answer to the next command.
  ASSERT_EQ(host::write_file(path(r, "flash_data"), std::string("\x01\x02\x03\x04"), 0x100), 4);
  const auto before = r.target.flash();
  r.target.miss_wait_of(c2_target::cmd_block_write);
  host::clear_kernel_log();
  // The offset's high byte is 0x07, the block write code. The data is five bytes long, so the
  // length byte is 0x05, and after the leading 0x04 exactly four bytes remain to fill the false
  // write.
  EXPECT_EQ(host::write_file(path(r, "flash_data"), std::string("\x04\x11\x22\x33\x44"), 0x0700), -EIO);
  EXPECT_EQ(host::kernel_log(), "\0013c2port c2port0: cannot write test flash\n");
  EXPECT_TRUE(r.target.flash() == before);
}

TEST_F(C2Port, OutputNeverReadyEndsAfterTenThousandPolls) {
  port_rig& r = rig();
  add(r);
  open_flash(r);
  r.target.input_busy_reads(0);
  // The delay is longer than the 10000 tries of the poll, so the output cannot become ready in
  // time.
  r.target.output_delay_reads(20000);
  // Single strobes and frames are not kept for this long run; the totals are enough.
  r.target.keep_records(false);
  uint64_t waited = host::busy_wait_microseconds();
  uint64_t strobes = r.target.strobe_count();
  EXPECT_EQ(run(r, flash_op::erase), -EIO);
  // Address write, command byte, one idle status read, 10000 status reads.
  uint64_t sent = r.target.strobe_count() - strobes;
  // A data write has 15 strobes: START, 4 instruction and length bits, 8 data bits, one WAIT try
  // and STOP. A status read has 12, which gives 120039 in all.
  EXPECT_EQ(sent, 12u + 15 + 12 + 10000u * 12);
  // Each strobe waits 2 µs, and each failed poll adds 1 µs: 240078 + 10000 = 250078 µs.
  EXPECT_EQ(host::busy_wait_microseconds() - waited, sent * 2 + 10000);
}

TEST_F(C2Port, EraseSendsTheArmingBytesEachFollowedByAnInputIdlePoll) {
  port_rig& r = rig();
  std::fill(r.target.flash().begin(), r.target.flash().end(), 0x00);
  add(r);
  open_flash(r);
  r.target.input_busy_reads(2);
  r.target.clear_records();
  // The handler ignores the text and returns its length, 3 for "now".
  EXPECT_EQ(write(r, "flash_erase", "now"), 3);
  EXPECT_EQ(r.target.erase_count(), 1u);
  EXPECT_EQ(r.target.flash()[77], 0xFF);
  EXPECT_EQ(r.target.bytes_written(c2_target::reg_flash_data),
            (std::vector<uint8_t>{0x03, 0xDE, 0xAD, 0xA5}));
  // After each arming byte: status reads until input idle (two busy, one
  // idle); after the last, the output-ready poll and the final reply.
  std::string shape;
  // One letter for each frame: W a data write, R a data read, b a status read that finds the input
  // busy, s one that finds it idle. Address writes leave no letter.
  for (const auto& f : r.target.frames()) {
    if (f.kind == frame_kind::data_write) shape += 'W';
    if (f.kind == frame_kind::data_read) shape += 'R';
    if (f.kind == frame_kind::address_read) shape += (f.value & c2_target::status_input_busy) ? 'b' : 's';
  }
  // The first group is the command, where the second s is the output-ready poll and R the reply.
  // Arming bytes get no reply of their own until the end.
  EXPECT_EQ(shape, "WbbssR" "Wbbs" "Wbbs" "Wbbs" "sR");
}

// The byte a target posts when an erase or a block write is done is read,
// so that no reply is left for the next command, and only 0x0D is success.
TEST_F(C2Port, EraseAndBlockWriteReadTheirFinalReplyAndTakeOnlyAnAccept) {
  const struct {
    flash_op op;
    uint8_t reply;
    // Success is the count written: 1 for the erase's text, 16 for the data.
    ssize_t result;
    const char* message;
  } cases[] = {{flash_op::erase, c2_target::reply_ok, 1, ""},
               {flash_op::erase, c2_target::reply_refused, -EBUSY, "cannot erase test flash\n"},
               {flash_op::write, c2_target::reply_ok, 16, ""},
               {flash_op::write, c2_target::reply_refused, -EBUSY, "cannot write test flash\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.op == flash_op::erase ? "erase" : "write") << " reply "
                                    << int{c.reply});
    port_rig& r = rig();
    add(r);
    open_flash(r);
    // Only the closing reply changes; the command is still accepted, so the operation runs to its
    // last step before it can fail.
    r.target.final_reply(c.reply);
    r.target.clear_records();
    host::clear_kernel_log();
    EXPECT_EQ(run(r, c.op), c.result);
    EXPECT_EQ(host::kernel_log(), *c.message ? std::string("\0013c2port c2port0: ") + c.message : "");
    const auto& last = r.target.frames().back();
    EXPECT_EQ(last.kind, frame_kind::data_read);
    EXPECT_EQ(last.value, c.reply);
    // The reply frame must be complete, STOP included, even when the reply is a refusal.
    EXPECT_TRUE(last.stopped);
    remove(r);
  }
}

// Times how late an interrupt raised while the clock is low gets served
// after the clock goes high again.
struct interrupt_latency {
  uint64_t last_rise_us = 0;
  std::vector<uint64_t> delays_us;
};

// The handler runs as soon as interrupts are enabled. The delay is 0 if that happens right at the
// rising edge and would be 1 µs if it came after the high phase.
irqreturn_t note_latency(int, void* cookie) {
  auto* latency = static_cast<interrupt_latency*>(cookie);
  latency->delays_us.push_back(host::clock_microseconds() - latency->last_rise_us);
  return IRQ_HANDLED;
}

TEST_F(C2Port, StrobesKeepInterruptsOffOnlyDuringTheLowPhase) {
  constexpr unsigned line = 3;
  port_rig& r = rig();
  add(r);
  ASSERT_EQ(write(r, "access", "1"), 1);
  r.target.clear_records();
  r.clock_with_interrupts = 0;
  interrupt_latency latency;
  ASSERT_EQ(request_irq(line, note_latency, 0, "c2 test", &latency), 0);
  // On each falling edge the line is raised and dropped while interrupts are off, so one interrupt
  // stays pending until they come back on. The rising edge notes the time before that.
  r.on_clock = [&](int level) {
    if (level) {
      latency.last_rise_us = host::clock_microseconds();
    } else {
      host::set_irq_level(line, true);
      host::set_irq_level(line, false);
    }
  };
  ASSERT_EQ(read(r, "rev_id"), "2\n");
  ASSERT_EQ(write(r, "reset", "1"), 1);
  // The callback refers to local variables, so it is removed before they go out of scope.
  r.on_clock = nullptr;
  free_irq(line, &latency);
  EXPECT_EQ(r.clock_with_interrupts, 0u);
  EXPECT_TRUE(host::local_irqs_enabled());
  const auto& s = r.target.strobes();
  ASSERT_FALSE(s.empty());
  for (size_t i = 0; i < s.size(); ++i) {
    EXPECT_TRUE(s[i].interrupts_off) << i;
    // The low phase is exactly the 1 µs of the strobe's delay; the high phase may be longer, hence
    // only a lower bound below.
    EXPECT_EQ(s[i].rise_ns - s[i].fall_ns, 1000u) << i;
    if (i + 1 < s.size()) {
      EXPECT_GE(s[i + 1].fall_ns - s[i].rise_ns, 1000u) << i;
    }
  }
  ASSERT_EQ(r.target.resets().size(), 1u);
  // The reset is the same pulse with a low phase of 25 µs, long enough for the target to take it
  // as a reset.
  EXPECT_EQ(r.target.resets()[0].rise_ns - r.target.resets()[0].fall_ns, 25000u);
  EXPECT_TRUE(r.target.resets()[0].interrupts_off);
  // Interrupts come back on with the rising edge, not after the high phase.
  EXPECT_EQ(latency.delays_us, std::vector<uint64_t>(s.size() + 1, 0)) << "one for each strobe and the reset";
}

TEST_F(C2Port, FlashProgrammingEnableWritesTwoThenOneAndWaits25Milliseconds) {
  port_rig& r = rig();
  add(r);
  ASSERT_EQ(write(r, "access", "1"), 1);
  uint64_t waited = host::busy_wait_microseconds();
  EXPECT_EQ(write(r, "flash_access", "1"), 1);
  EXPECT_GE(host::busy_wait_microseconds() - waited, 25000u);
  // The margin covers the frames around the wait: an address write and two data writes are 12 + 15
  // + 15 = 42 strobes, or 84 µs.
  EXPECT_LT(host::busy_wait_microseconds() - waited, 25200u);
  EXPECT_EQ(r.target.bytes_written(c2_target::reg_flash_control), (std::vector<uint8_t>{0x02, 0x01}));
  EXPECT_TRUE(r.target.flash_programming_enabled());
}

// Two threads read different identifiers through one port. Each read is an address write followed
// by a data read; if the two pairs could mix, one reader would get the other's value.
TEST_F(C2Port, ConcurrentReadersOfOnePortGetWholeFrames) {
  const uint32_t cpus = host::possible_cpus();
  // The mask 0x3 provides CPUs 0 and 1, one for each reader; the former mask is restored at the
  // end.
  ASSERT_TRUE(host::set_possible_cpus(0x3));
  port_rig& r = rig();
  add(r);
  ASSERT_EQ(write(r, "access", "1"), 1);
  r.target.keep_records(false);
  // Both threads count into it, so it must be atomic.
  std::atomic<int> wrong{0};
  auto reader = [&](unsigned cpu, const char* attribute, const char* expected) {
    host::running_on on(cpu);
    for (int i = 0; i < 300; ++i)
      if (read(r, attribute) != expected) ++wrong;
  };
  std::thread first(reader, 0, "dev_id", "22\n");
  std::thread second(reader, 1, "rev_id", "2\n");
  first.join();
  second.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(r.target.protocol_errors(), 0u);
  host::set_possible_cpus(cpus);
}

}  // namespace
}  // namespace c2test
