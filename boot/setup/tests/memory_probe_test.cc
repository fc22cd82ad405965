/*
 * Runs probe_memory against a scripted BIOS and checks the map and sizes it leaves in
 * setup_boot_params. One handler for interrupt 0x15 with AH 0xE8 serves the E820 chain and passes
 * E801 on to a replaceable member, while AH 0x88 gets a handler of its own. Requests arrive with
 * the carry flag set, so a handler reports success by clearing it and failure by leaving it alone.
 * The tables call SetUp again for each row to start from fresh boot parameters and an empty
 * request log.
 */
#include <boot/setup/probes.h>

#include "stage_fixture.h"

namespace boot::testing {
namespace {

constexpr u32 smap = 0x534D4150;

enum class chain_end { ebx_zero, carry, bad_signature };

class MemoryProbeTest : public StageTest {
 protected:
  // A BIOS memory map of count entries; the call with continuation value
  // `stop_at` (when given) ends the chain the way `end` says.
  void e820_map(u32 count, chain_end end = chain_end::ebx_zero, u32 stop_at = ~0u) {
    // Both E820 and E801 have AH 0xE8, so AL has to be told apart in here.
    answer(0x15, 0xE8, [=, this](bios_regs& regs) {
      if (regs.eax.x == 0xE801) return e801(regs);
      u32 index = regs.ebx.e;
      if (index == stop_at && end == chain_end::carry) return;
      // Index 2 gives address 0x200000, size 0x1002 and type 3, so a swapped or skipped entry
      // shows in all three fields.
      e820_entry entry{0x100000ull * index, 0x1000 + index, 1 + index % 4};
      std::memcpy(far_pointer(regs.es, regs.edi.x), &entry, sizeof entry);
      regs.eflags &= ~flag_carry;
      // The bad signature comes with a stored entry and a clear carry; EAX alone marks the
      // failure.
      regs.eax.e = index == stop_at && end == chain_end::bad_signature ? 0 : smap;
      regs.ecx.e = 20;
      // With count 3, index 2 returns 0, which ends the chain.
      regs.ebx.e = index + 1 < count ? index + 1 : 0;
    });
  }

  // Left as it is, this keeps the carry set, so E801 counts as failed.
  std::function<void(bios_regs&)> e801 = [](bios_regs&) {};
};

TEST_F(MemoryProbeTest, E820ChainIsFollowedByItsContinuationValue) {
  e820_map(3);
  probe_memory();

  ASSERT_EQ(setup_boot_params.e820_count, 3);
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(setup_boot_params.e820_table[i].address, 0x100000ull * i);
    EXPECT_EQ(setup_boot_params.e820_table[i].size, 0x1000u + i);
    EXPECT_EQ(setup_boot_params.e820_table[i].type, 1 + i % 4);
  }
  std::vector<bios_request> e820 = calls_to(0x15, 0xE8);
  ASSERT_EQ(e820.size(), 4u) << "three map calls and E801";
  void* buffer = far_pointer(e820[0].regs.es, e820[0].regs.edi.x);
  for (u32 i = 0; i < 3; ++i) {
    const bios_regs& r = e820[i].regs;
    EXPECT_EQ(r.eax.e, 0xE820u);
    EXPECT_EQ(r.ecx.e, 20u);
    EXPECT_EQ(r.edx.e, smap);
    EXPECT_EQ(r.ebx.e, i) << "the returned EBX is the next request's";
    EXPECT_EQ(far_pointer(r.es, r.edi.x), buffer) << "one static answer buffer";
    EXPECT_TRUE(carry_set(r));
  }
}

TEST_F(MemoryProbeTest, E820EndsAndFailures) {
  struct {
    const char* name;
    u32 entries;
    chain_end end;
    u32 stop_at;
    u32 count;
    size_t calls;
  } cases[] = {
      {"130 entries keep the first 128", 130, chain_end::ebx_zero, ~0u, 128, 128},
      {"128 entries", 128, chain_end::ebx_zero, ~0u, 128, 128},
      {"carry ends the chain", 10, chain_end::carry, 4, 4, 5},
      {"carry on the first call", 10, chain_end::carry, 0, 0, 1},
      {"a wrong signature discards the map", 10, chain_end::bad_signature, 4, 0, 5},
      {"a wrong signature on the first call", 10, chain_end::bad_signature, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SetUp();
    e820_map(c.entries, c.end, c.stop_at);
    probe_memory();
    EXPECT_EQ(setup_boot_params.e820_count, c.count) << c.name;
    // The extra call is E801, which follows the chain whatever its end.
    EXPECT_EQ(calls_to(0x15, 0xE8).size(), c.calls + 1) << c.name;
  }
}

// A nonzero CX or DX replaces AX and BX: 0x0010 blocks of 64 KiB plus 0x3C00 KiB give 0x4000. More
// than 0x3C00 KiB in the first register yields 0.
TEST_F(MemoryProbeTest, E801SizesWithTheirFallbacks) {
  struct {
    bool carry;
    u16 ax, bx, cx, dx;
    u32 alt_memory_kb;
  } cases[] = {
      {false, 0x3C00, 0x0100, 0, 0, 0x7C00},
      {false, 0x1234, 0x5678, 0x3C00, 0x0010, 0x4000},
      {false, 0x2000, 0x0000, 0, 0, 0x2000},
      {false, 0x0000, 0x0000, 0x1000, 0, 0x1000},
      {false, 0x3C01, 0x0100, 0, 0, 0},
      {true, 0x2000, 0x0000, 0, 0, 0},
      {false, 0x3C00, 0xFFFF, 0, 0, 0xFFFF * 64 + 0x3C00},
  };
  for (const auto& c : cases) {
    SetUp();
    // E801 is reached through this handler, which reads the member when called, so assigning e801
    // afterwards still takes effect.
    e820_map(1);
    e801 = [c](bios_regs& regs) {
      if (!c.carry) regs.eflags &= ~flag_carry;
      regs.eax.x = c.ax;
      regs.ebx.x = c.bx;
      regs.ecx.x = c.cx;
      regs.edx.x = c.dx;
    };
    probe_memory();
    EXPECT_EQ(setup_boot_params.alt_memory_kb, c.alt_memory_kb) << std::hex << c.ax << " " << c.cx;
  }
}

TEST_F(MemoryProbeTest, Size88IsStoredOnlyWhenTheCarryIsClear) {
  struct {
    const char* what;
    bool carry;
    u16 ax;
    u16 ext_memory_kb;
  } cases[] = {
      {"a size", false, 0xFC00, 0xFC00},
      {"a size of 0", false, 0x0000, 0x0000},
      {"function not supported", true, 0x8600, 0},
      {"invalid command", true, 0x8000, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    answer(0x15, 0x88, [c](bios_regs& regs) {
      if (!c.carry) regs.eflags &= ~flag_carry;
      regs.eax.x = c.ax;
    });
    probe_memory();
    EXPECT_EQ(setup_boot_params.screen_info.ext_memory_kb, c.ext_memory_kb) << c.what;
  }

  // These are the requests of the last row, since SetUp emptied the log before it.
  std::vector<bios_request> all = calls();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].regs.eax.e, 0xE820u);
  EXPECT_EQ(all[1].regs.eax.e, 0xE801u);
  EXPECT_EQ(all[2].regs.eax.e, 0x8800u);
  EXPECT_EQ(setup_boot_params.e820_count, 0) << "an unanswered E820 leaves its carry set";
}

}  // namespace
}  // namespace boot::testing
