/*
 * Runs the processor probe against a scripted model of the CPU, which answers CPUID from a list of
 * leaves and keeps flags and CR0 as plain fields. A test fills the model, calls probe_cpu or lets
 * cpu_has trigger it, then checks the global cpu record and the calls and register writes the
 * model logged. Both are globals, so tests that run several cases clear both before each one;
 * otherwise results and leaves of the last case would remain.
 */
#include <boot/cpu.h>
#include <boot/instruction.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace boot {
namespace {

using instruction::model;

class CpuProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cpu = {};
    model = {};
  }
  // Registers are given in the order eax, ebx, ecx, edx, with subleaf 0.
  void leaf(u32 number, u32 a, u32 b, u32 c, u32 d) { model.leaves.push_back({number, 0, {a, b, c, d}}); }
  // "GenuineIntel" with the given highest standard leaf.
  void leaf0(u32 max) { leaf(0, max, 0x756E6547, 0x6C65746E, 0x49656E69); }
  // Counts requests for a leaf, to tell a leaf that was skipped from one that was read and gave
  // zeros.
  u32 calls_of(u32 number) const {
    return static_cast<u32>(std::count(model.cpuid_calls.begin(), model.cpuid_calls.end(), number));
  }
};

TEST_F(CpuProbeTest, FillsTheRecordFromTheLeaves) {
  leaf0(0x16);
  leaf(1, 0x000906EA, 0, 0x7FFAFBBF, 0xBFEBFBFF);  // family 6, model 0xE + 0x9 x 16
  leaf(7, 0, 0, 0x40000F, 0);
  leaf(0x80000000, 0x80000008, 0, 0, 0);
  leaf(0x80000001, 0, 0, 0x121, 0x2C100800);
  probe_cpu();
  // The name is put together from ebx, edx and ecx in that order, not in the order in which leaf0
  // lists them.
  EXPECT_EQ(std::string(cpu.cpu_vendor, 12), "GenuineIntel");
  EXPECT_EQ(cpu.cpu_family, 6);
  EXPECT_EQ(cpu.cpu_level, 6);
  EXPECT_EQ(cpu.cpu_model, 0x9E);
  EXPECT_EQ(cpu.cpu_caps[0], 0xBFEBFBFFu);  // replaces the FPU result
  EXPECT_EQ(cpu.cpu_caps[4], 0x7FFAFBBFu);
  EXPECT_EQ(cpu.cpu_caps[16], 0x40000Fu);
  EXPECT_EQ(cpu.cpu_caps[6], 0x121u);
  EXPECT_EQ(cpu.cpu_caps[1], 0x2C100800u);
  EXPECT_EQ(cpu.cpu_caps[8], 0u);  // extended leaf below 0x8000001F
  EXPECT_EQ(calls_of(0x8000001F), 0u);
  EXPECT_TRUE(cpu_has(cap_rdrand));
  EXPECT_TRUE(cpu_has(cap_tsc));
}

TEST_F(CpuProbeTest, ModelAddsExtendedBitsOnlyFromFamilySix) {
  const struct {
    u32 eax;
    s32 family;
    s32 model;
  } cases[] = {{0x00020F29, 15, 0x22}, {0x000506E3, 6, 0x5E}, {0x00010551, 5, 0x5}, {0x00000431, 4, 3},
               {0x00F00F41, 15, 0x4}};
  // 0x000506E3 has family 6, so its extended 5 joins model 0xE as 0x5E. 0x00010551 has family 5,
  // so its extended 1 is dropped. The extended family is not added: 0x00F00F41 stays family 15.
  for (const auto& c : cases) {
    cpu = {};
    model = {};
    leaf0(1);
    leaf(1, c.eax, 0, 0, 0);
    probe_cpu();
    EXPECT_EQ(cpu.cpu_family, c.family) << std::hex << c.eax;
    EXPECT_EQ(cpu.cpu_model, c.model) << std::hex << c.eax;
  }
}

// Highest standard leaf 0 or above 0xFFFF: no leaf 1, so words 0 and 4 keep
// the FPU result and 0; leaf 7 is still read when the maximum is at least 7.
TEST_F(CpuProbeTest, ImplausibleStandardMaximumSkipsLeafOne) {
  for (u32 max : {0u, 0x10000u, 0x80000000u}) {
    cpu = {};
    model = {};
    leaf0(max);
    leaf(1, 0x600, 0, 0xFFFFFFFF, 0xFFFFFFFF);
    leaf(7, 0, 0, 0x1234, 0);
    probe_cpu();
    EXPECT_EQ(calls_of(1), 0u) << max;
    EXPECT_EQ(cpu.cpu_caps[0], 1u) << max;
    EXPECT_EQ(cpu.cpu_caps[4], 0u) << max;
    // The comparison has to be unsigned: 0x80000000 counts as at least 7, while as a signed number
    // it would be negative and leaf 7 would be skipped.
    EXPECT_EQ(cpu.cpu_caps[16], max >= 7 ? 0x1234u : 0u) << max;
    EXPECT_EQ(cpu.cpu_family, 0) << max;
  }
}

TEST_F(CpuProbeTest, ExtendedLeavesByTheirRanges) {
  const struct {
    u32 max_extended;
    bool leaf1_read;
    bool sme_read;
  } cases[] = {{0x80000000, false, false}, {0x80000001, true, false}, {0x8000001F, true, true},
               {0x80010000, false, true}, {0x7FFFFFFF, false, false}};
  // The two leaves have different bounds: 0x80010000 is too high for leaf 0x80000001 to be read,
  // yet still admits 0x8000001F, which only needs a maximum at or above it.
  for (const auto& c : cases) {
    cpu = {};
    model = {};
    leaf0(1);
    leaf(0x80000000, c.max_extended, 0, 0, 0);
    leaf(0x80000001, 0, 0, 0xAA, 0xBB);
    leaf(0x8000001F, 0, 0x80000000, 0, 0);
    probe_cpu();
    EXPECT_EQ(cpu.cpu_caps[6], c.leaf1_read ? 0xAAu : 0u) << std::hex << c.max_extended;
    EXPECT_EQ(cpu.cpu_caps[1], c.leaf1_read ? 0xBBu : 0u) << std::hex << c.max_extended;
    EXPECT_EQ(cpu_has(cap_sme), c.sme_read) << std::hex << c.max_extended;
    // This word is not a copy of a register: bit 31 of ebx is recorded as the single bit 0x20.
    EXPECT_EQ(cpu.cpu_caps[8], c.sme_read ? 0x20u : 0u);
  }
}

TEST_F(CpuProbeTest, WithoutCpuidOnlyTheFpuCounts) {
  // The flag that announces CPUID cannot be changed here, so the leaf below must never be asked
  // for.
  model.writable_flags = flag_alignment_check;  // a 486 without CPUID
  leaf0(1);
  probe_cpu();
  EXPECT_TRUE(model.cpuid_calls.empty());
  EXPECT_TRUE(cpu_has(cap_fpu));
  for (u32 w = 1; w < cpu_caps_words; ++w) EXPECT_EQ(cpu.cpu_caps[w], 0u);
  EXPECT_EQ(model.flags, 0x2u) << "flags not restored";
}

TEST_F(CpuProbeTest, FpuTestClearsEmulationAndTaskSwitched) {
  model.cr0 = 0x1F;  // PE, MP, EM, TS, ET
  model.writable_flags = 0;
  probe_cpu();
  // EM (4) and TS (8) are cleared and the other bits kept: 0x1F - 0x0C = 0x13.
  EXPECT_EQ(model.cr0, 0x13u);
  EXPECT_TRUE(cpu_has(cap_fpu));

  cpu = {};
  model = {};
  model.writable_flags = 0;
  model.fpu = false;
  probe_cpu();
  EXPECT_TRUE(model.cr0_writes.empty()) << "CR0 written though EM and TS were clear";
  EXPECT_FALSE(cpu_has(cap_fpu));
}

TEST_F(CpuProbeTest, ProbesOnceForManyQuestions) {
  leaf0(1);
  leaf(1, 0x600, 0, 1u << 30, 1u << 4);
  EXPECT_TRUE(cpu_has(cap_rdrand));
  EXPECT_TRUE(cpu_has(cap_tsc));
  EXPECT_FALSE(cpu_has(cap_sme));
  // The first number past the last word must give false rather than read behind the array.
  EXPECT_FALSE(cpu_has(cpu_caps_words * 32));  // beyond the record
  // The first question ran the probe, and the later ones were answered from the record.
  EXPECT_EQ(calls_of(0), 1u);
}

TEST_F(CpuProbeTest, EflagsBitWritableRestoresTheFlags) {
  model.flags = 0x46;
  model.writable_flags = 0x200000;
  EXPECT_TRUE(eflags_bit_writable(flag_cpuid));
  EXPECT_FALSE(eflags_bit_writable(flag_alignment_check));
  // One writable bit in the mask is enough for true, so a mask of several bits does not show that
  // each can be changed.
  EXPECT_TRUE(eflags_bit_writable(flag_cpuid | flag_alignment_check));
  EXPECT_EQ(model.flags, 0x46u);
}

}  // namespace
}  // namespace boot
