/*
 * Drives check_processor and its helpers with a modelled CPU: the flags that can be toggled, the
 * CPUID leaves, and the model-specific registers with a log of writes. A test describes a
 * processor, runs the check, then compares the result, the recorded level, the exact text printed
 * and the registers written. The vendor cases cover processors that hide a feature until a
 * register is changed, and one that is refused although its features are complete.
 */
#include <boot/setup/processor_check.h>

#include "stage_fixture.h"

namespace boot::testing {
namespace {

// Bit positions in EDX of CPUID leaf 1.
constexpr u32 fpu = 1u << 0;
constexpr u32 cx8 = 1u << 8;
constexpr u32 cmov = 1u << 15;
constexpr u32 all_required = fpu | cx8 | cmov;

constexpr const char features_header[] = "This kernel requires the following features not present on the CPU:\r\n";
constexpr const char phi_text[] =
    "This 32-bit kernel can not run on this Xeon Phi x200\r\n"
    "processor due to a processor erratum.  Use a 64-bit\r\n"
    "kernel, or enable PAE in this 32-bit kernel.\r\n\r\n";

class ProcessorCheckTest : public StageTest {
 protected:
  // Leaf 0x80000000 reports 0x80000001 as the highest extended leaf, and bit 29 of EDX in that
  // leaf announces long mode. Call it after SetUp, as the table below does.
  void long_mode() {
    instruction::model.leaves.push_back({0x80000000, 0, {0x80000001, 0, 0, 0}});
    instruction::model.leaves.push_back({0x80000001, 0, {0, 0, 0, 1u << 29}});
  }
};

TEST_F(ProcessorCheckTest, OldProcessorsAreRefusedByLevel) {
  struct {
    u32 writable_flags;
    s32 level;
    const char* detected;
  } cases[] = {
      {0, 3, "i386"},
      {flag_alignment_check, 4, "i486"},
  };
  for (const auto& c : cases) {
    SetUp();
    // With no writable flag the processor is taken for a 386; a writable alignment-check flag
    // alone makes it a 486.
    instruction::model.writable_flags = c.writable_flags;
    EXPECT_EQ(check_processor(), -1);
    EXPECT_EQ(cpu.cpu_level, c.level);
    EXPECT_EQ(printed, std::string("This kernel requires an i586 CPU, but only detected an ") + c.detected + " CPU.\r\n")
        << "missing features are not listed";
  }
}

TEST_F(ProcessorCheckTest, MissingFeaturesAreListedByName) {
  struct {
    u32 leaf1_edx;
    const char* list;
  } cases[] = {
      {fpu | cx8, "cmov "},
      {0, "fpu cx8 cmov "},
      {fpu | cmov, "cx8 "},
      {cx8 | cmov, "fpu "},
  };
  for (const auto& c : cases) {
    SetUp();
    // Signature 0x543 is family 5, which meets the required level, so the refusal comes from the
    // features alone. Names follow bit order, with a space after each.
    processor("GenuineIntel", 0x543, c.leaf1_edx);
    EXPECT_EQ(check_processor(), -1);
    EXPECT_EQ(printed, std::string(features_header) + c.list + "\r\n");
  }
}

TEST_F(ProcessorCheckTest, AcceptedProcessorsSetTheirLevel) {
  struct {
    u32 leaf1_eax;
    bool long_mode;
    s32 level;
  } cases[] = {
      {0x543, false, 5},
      {0x6F2, false, 6},
      {0xF27, false, 15},
      {0x906EA, true, 64},
  };
  for (const auto& c : cases) {
    SetUp();
    // The family is in bits 8 to 11: 0x6F2 gives 6 and 0xF27 gives 15. 0x906EA is also family 6,
    // but long mode raises its level to 64.
    processor("GenuineIntel", c.leaf1_eax, all_required);
    if (c.long_mode) long_mode();
    EXPECT_EQ(check_processor(), 0) << std::hex << c.leaf1_eax;
    EXPECT_EQ(cpu.cpu_level, c.level);
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(msrs.writes.empty());
  }
}

TEST_F(ProcessorCheckTest, AssessReportsWithoutPrinting) {
  processor("GenuineIntel", 0x543, fpu | cx8);
  s32 level = 0;
  s32 required = 0;
  const u32* missing = nullptr;
  EXPECT_EQ(assess_processor(&level, &required, &missing), -1);
  EXPECT_EQ(level, 5);
  EXPECT_EQ(required, 5);
  // The pointer leads to the check's own table of missing bits, and it is reset to null when
  // nothing is missing, as the second half shows.
  ASSERT_EQ(missing, missing_feature_bits);
  EXPECT_EQ(missing[0], cmov);
  EXPECT_EQ(printed, "");

  SetUp();
  processor("GenuineIntel", 0x543, all_required);
  // Callers may pass null for the level and the required level.
  EXPECT_EQ(assess_processor(nullptr, nullptr, &missing), 0);
  EXPECT_EQ(missing, nullptr);
}

TEST_F(ProcessorCheckTest, CentaurRevealsCx8FromModelSixOn) {
  struct {
    u32 leaf1_eax;
    int result;
  } cases[] = {
      {0x660, 0},
      {0x6A9, 0},
      {0x650, -1},
  };
  for (const auto& c : cases) {
    SetUp();
    processor("CentaurHauls", c.leaf1_eax, fpu | cmov);
    msrs.values[0x1107] = 0x0000000500000100;
    EXPECT_EQ(check_processor(), c.result) << std::hex << c.leaf1_eax;
    if (c.result == 0) {
      // The low half goes from 0x100 to 0x182, which sets bits 1 and 7 and keeps bit 8; the high
      // half stays 5.
      EXPECT_EQ(msrs.writes, (std::vector<msr_write>{{0x1107, 0x0000000500000182}}));
      EXPECT_EQ(printed, "");
    } else {
      EXPECT_TRUE(msrs.writes.empty());
      EXPECT_EQ(printed, std::string(features_header) + "cx8 \r\n");
    }
  }
}

// Here cmov is missing too, so the register must stay untouched and both names are listed.
TEST_F(ProcessorCheckTest, CentaurOnlyWhenCx8IsTheOneMissingBit) {
  processor("CentaurHauls", 0x660, fpu);
  EXPECT_EQ(check_processor(), -1);
  EXPECT_TRUE(msrs.writes.empty());
  EXPECT_EQ(printed, std::string(features_header) + "cx8 cmov \r\n");
}

TEST_F(ProcessorCheckTest, TransmetaRereadsTheFeaturesWithTheMsrOpened) {
  struct {
    u32 opened_edx;
    int result;
    const char* output;
  } cases[] = {
      {all_required, 0, ""},
      {fpu | cx8, -1, "cmov "},
  };
  for (const auto& c : cases) {
    SetUp();
    processor("GenuineTMx86", 0x543, fpu | cx8);
    msrs.values[0x80860004] = 0x1234567800000F0F;
    // Plays the processor's part: once the low half is all ones, leaf 1 shows the opened features,
    // so the check must read it again after the write. In the second row cmov is still absent, and
    // the register must be restored even though the processor is refused.
    msrs.on_write = [&](u32 index, u64 value) {
      if (index == 0x80860004 && static_cast<u32>(value) == 0xFFFFFFFF) instruction::model.leaves[1].regs[3] = c.opened_edx;
    };
    EXPECT_EQ(check_processor(), c.result);
    EXPECT_EQ(msrs.writes,
              (std::vector<msr_write>{{0x80860004, 0x12345678FFFFFFFF}, {0x80860004, 0x1234567800000F0F}}))
        << "opened with the high half kept, then restored";
    EXPECT_EQ(printed, c.output[0] ? std::string(features_header) + c.output + "\r\n" : "");
  }
}

TEST_F(ProcessorCheckTest, XeonPhiErratumPrintsOnceAndRefuses) {
  // Model 0x57 is the extended model 5 in bits 16 to 19 followed by the base model 7 in bits 4 to
  // 7.
  processor("GenuineIntel", 0x50671, all_required);  // family 6, model 0x57
  EXPECT_EQ(check_processor(), -1);
  EXPECT_EQ(cpu.cpu_model, 0x57);
  EXPECT_EQ(printed, std::string(phi_text) + features_header + "\r\n") << "an empty list after the erratum";
}

TEST_F(ProcessorCheckTest, ErratumOnlyOnIntelFamilySixModel57) {
  struct {
    const char vendor[13];
    u32 leaf1_eax;
    int result;
  } cases[] = {
      {"GenuineIntel", 0x50671, -1},
      {"AuthenticAMD", 0x50671, 0},
      {"GenuineIntel", 0x50661, 0},
      {"GenuineIntel", 0x50771, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    processor(c.vendor, c.leaf1_eax, all_required);
    // The erratum check takes no arguments and relies on the vendor and model recorded by this
    // call.
    probe_cpu();
    EXPECT_EQ(check_phi_erratum(), c.result) << c.vendor << std::hex << c.leaf1_eax;
  }
}

TEST_F(ProcessorCheckTest, LevelNames) {
  struct {
    s32 level;
    // Levels 6 and 15 share one name.
    const char* name;
  } cases[] = {{3, "i386"}, {5, "i586"}, {6, "i686"}, {15, "i686"}, {64, "x86-64"}};
  for (const auto& c : cases) EXPECT_STREQ(processor_level_name(c.level), c.name);
}

}  // namespace
}  // namespace boot::testing
