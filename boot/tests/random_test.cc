#include <boot/boot_params.h>
#include <boot/build_banner.h>
#include <boot/cpu.h>
#include <boot/instruction.h>
#include <boot/port_io.h>
#include <boot/random.h>
#include <gtest/gtest.h>

#include <cstring>

namespace boot {
namespace {

using instruction::model;

u32 rotr7(u32 v) { return (v >> 7) | (v << 25); }

u32 word_at(const void* p, u32 i) {
  u32 w;
  std::memcpy(&w, static_cast<const u8*>(p) + 4 * i, 4);
  return w;
}

// The hash over the banner's first 196 bytes, then the block.
u32 expected_hash(const boot_params& block) {
  u32 h = 0;
  for (u32 i = 0; i < 49; ++i) h = rotr7(h) ^ word_at(build_banner, i);
  for (u32 i = 0; i < 1024; ++i) h = rotr7(h) ^ word_at(&block, i);
  return h;
}

u32 mix(u32 h) {
  u64 p = u64{h} * 0x3F39E593;
  return static_cast<u32>(p) + static_cast<u32>(p >> 32);
}

// The 8254 read back: status then count low and high, on port 0x40.
struct timer_ports {
  u8 status = 0;
  u16 count = 0x1234;
  u32 reads = 0;
  u32 writes = 0;
  static timer_ports* active;

  timer_ports() {
    active = this;
    port_io_ops = {read, write, nullptr};
  }
  ~timer_ports() { port_io_ops = {}; }
  static u8 read(u16 port) {
    EXPECT_EQ(port, 0x40);
    u32 n = active->reads++ % 3;
    return n == 0 ? active->status : n == 1 ? active->count & 0xFF : active->count >> 8;
  }
  static void write(u8 value, u16 port) {
    EXPECT_EQ(port, 0x43);
    EXPECT_EQ(value, 0xC2);
    ++active->writes;
  }
};
timer_ports* timer_ports::active;

class BootRandomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cpu = {};
    model = {};
    for (u32 i = 0; i < sizeof block; ++i) reinterpret_cast<u8*>(&block)[i] = static_cast<u8>(i * 7 + 1);
    current_boot_params = &block;
  }
  void TearDown() override { current_boot_params = nullptr; }

  // Leaf 1 with the RDRAND and time-stamp counter bits as asked.
  void processor(bool rdrand, bool tsc) {
    model.leaves = {{0, 0, {1, 0, 0, 0}}, {1, 0, {0x600, 0, rdrand ? 1u << 30 : 0, tsc ? 1u << 4 : 0}}};
  }
  // Sets the block's last word so that the hash comes out as h.
  void hash_to(u32 h) {
    u32* words = reinterpret_cast<u32*>(&block);
    u32 before_last = 0;
    for (u32 i = 0; i < 49; ++i) before_last = rotr7(before_last) ^ word_at(build_banner, i);
    for (u32 i = 0; i < 1023; ++i) before_last = rotr7(before_last) ^ words[i];
    words[1023] = rotr7(before_last) ^ h;
    ASSERT_EQ(expected_hash(block), h);
  }

  boot_params block;
};

TEST_F(BootRandomTest, MixOfKnownHashes) {
  processor(false, true);
  model.tsc = 0;
  const std::pair<u32, u32> cases[] = {{0, 0}, {1, 0x3F39E593}, {0xFFFFFFFF, 0xFFFFFFFF}, {2, 0x7E73CB26}};
  for (auto [h, result] : cases) {
    hash_to(h);
    EXPECT_EQ(boot_random("Physical"), result) << h;
  }
}

TEST_F(BootRandomTest, RdrandWithoutCounterLeavesTheTimerAlone) {
  processor(true, false);
  model.rdrand_failures = 3;
  model.rdrand_value = 0xA5A5F00D;
  timer_ports timer;
  EXPECT_EQ(boot_random("Physical"), mix(expected_hash(block) ^ 0xA5A5F00D));
  EXPECT_EQ(model.rdrand_attempts, 4u);
  EXPECT_EQ(timer.reads + timer.writes, 0u);
}

TEST_F(BootRandomTest, FailingRdrandIsTriedTenTimesThenTheCounterCounts) {
  processor(true, true);
  model.rdrand_failures = ~0u;
  model.tsc = 0x1111222233334444;
  timer_ports timer;
  EXPECT_EQ(boot_random("EFI"), mix(expected_hash(block) ^ 0x33334444));
  EXPECT_EQ(model.rdrand_attempts, 10u);
  EXPECT_EQ(timer.reads + timer.writes, 0u);
}

TEST_F(BootRandomTest, RdrandAndCounterBothCount) {
  processor(true, true);
  model.rdrand_value = 0x0F0F0F0F;
  model.tsc = 0xFFFF0000;
  EXPECT_EQ(boot_random("Physical"), mix(expected_hash(block) ^ 0x0F0F0F0F ^ 0xFFFF0000));
}

TEST_F(BootRandomTest, WithoutRdrandAndCounterTheTimerCountDecides) {
  processor(false, false);
  u32 first;
  {
    timer_ports timer;
    timer.count = 0x1234;
    first = boot_random("Physical");
    EXPECT_EQ(timer.writes, 1u);
    EXPECT_EQ(timer.reads, 3u);
  }
  EXPECT_EQ(first, mix(expected_hash(block) ^ 0x1234));
  timer_ports timer;
  timer.count = 0x1235;
  EXPECT_EQ(boot_random("Physical"), mix(expected_hash(block) ^ 0x1235));
  EXPECT_FALSE(model.tsc_reads);
}

TEST_F(BootRandomTest, TimerIsReadAgainWhileItsCountIsNull) {
  processor(false, false);
  timer_ports timer;
  // Null count for the first two read-backs.
  port_io_ops.read_byte = [](u16) -> u8 {
    timer_ports* t = timer_ports::active;
    u32 n = t->reads++;
    if (n % 3 != 0) return n % 3 == 1 ? 0x78 : 0x56;
    return n < 6 ? 0x40 : 0x00;
  };
  EXPECT_EQ(boot_random("Physical"), mix(expected_hash(block) ^ 0x5678));
  EXPECT_EQ(timer.writes, 3u);
}

// A machine without a working timer reads 0xFF everywhere: null count set for
// ever. The boot must go on.
TEST_F(BootRandomTest, MissingTimerDoesNotHang) {
  processor(false, false);
  timer_ports timer;
  timer.status = 0xFF;
  timer.count = 0xFFFF;
  EXPECT_EQ(boot_random("Physical"), mix(expected_hash(block) ^ 0xFFFF));
  EXPECT_GT(timer.writes, 1u);
  EXPECT_LE(timer.writes, 1000u);
}

// The UEFI road has no port routines; the timer is not called through them.
TEST_F(BootRandomTest, NoPortRoutinesNoTimer) {
  processor(false, false);
  port_io_ops = {};
  EXPECT_EQ(boot_random("EFI"), mix(expected_hash(block)));
}

TEST_F(BootRandomTest, EveryWordOfTheBlockCounts) {
  processor(false, true);
  u32 base = boot_random("Physical");
  for (u32 offset : {0u, 0x1EFu, 0x2D0u, 4095u}) {
    reinterpret_cast<u8*>(&block)[offset] ^= 0x80;
    EXPECT_NE(boot_random("Physical"), base) << offset;
    reinterpret_cast<u8*>(&block)[offset] ^= 0x80;
  }
}

TEST(BuildBannerTest, Has198CharactersAndATerminator) {
  EXPECT_EQ(std::strlen(build_banner), 198u);
}

}  // namespace
}  // namespace boot
