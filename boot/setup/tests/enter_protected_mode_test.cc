#include <boot/halt.h>
#include <boot/setup/mode_switch.h>
#include <boot/setup/protected_mode.h>
#include <boot/setup/setup_gdt.h>

#include "sequence_fakes.h"
#include "stage_fixture.h"

namespace boot::testing {
namespace {

class EnterProtectedModeTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    fakes = {};
    mode_switch_log = {};
    fakes.install();
    setup_model.segment = 0x1234;
    setup_boot_params.protocol_header.entry32_address = 0x100000;
  }
  void TearDown() override {
    port_io_ops = {};
    StageTest::TearDown();
  }

  far_jumped jump() {
    try {
      enter_protected_mode();
    } catch (const far_jumped& j) {
      return j;
    }
    ADD_FAILURE() << "no far jump";
    return {};
  }

  static u32 linear(const void* p) { return 0x12340 + far_offset(p); }
};

TEST_F(EnterProtectedModeTest, QuietsTheMachineThenJumpsWithTheBlock) {
  setup_boot_params.protocol_header.entry32_address = 0x2345000;
  far_jumped j = jump();

  EXPECT_EQ(fakes.trace, (std::vector<std::string>{
                             "cli", "out 70 80", "delay", "open_a20_gate",
                             "out f0 0", "delay", "out f1 0", "delay",
                             "out a1 ff", "delay", "out 21 fb", "delay",
                             "lidt", "lgdt", "jump"}));
  EXPECT_EQ(j.entry, 0x2345000u) << "entry32_address of the stage's copy";
  EXPECT_EQ(j.block, linear(&setup_boot_params)) << "the block's linear address";
  EXPECT_EQ(mode_switch_log.idt.limit, 0);
  EXPECT_EQ(mode_switch_log.idt.base, 0u);
  EXPECT_EQ(mode_switch_log.gdt.limit, 0x27);
  EXPECT_EQ(mode_switch_log.gdt.base, linear(setup_gdt)) << "made linear from the setup segment";
  EXPECT_EQ(printed, "");
}

TEST_F(EnterProtectedModeTest, LoaderHookReplacesInterruptAndNmiMasking) {
  setup_boot_params.protocol_header.loader_hook = 0x9000'0123;
  jump();
  EXPECT_EQ(mode_switch_log.hook, 0x9000'0123u);
  std::vector<std::string> trace = fakes.without_delays();
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[0], "hook");
  EXPECT_EQ(trace[1], "open_a20_gate");
  for (const std::string& entry : trace) {
    EXPECT_NE(entry, "cli");
    EXPECT_NE(entry.rfind("out 70 ", 0), 0u) << "NMI left to the hook";
  }
}

TEST_F(EnterProtectedModeTest, ShutA20GateHaltsWithItsMessage) {
  fakes.open_a20_gate_result = -1;
  EXPECT_THROW(enter_protected_mode(), halted);
  EXPECT_EQ(printed, "A20 gate not responding, unable to boot...\r\n");
  EXPECT_EQ(fakes.without_delays(), (std::vector<std::string>{"cli", "out 70 80", "open_a20_gate"}))
      << "interrupts stay off, nothing else is touched";
}

TEST(SetupGdt, DescriptorsInMemoryOrder) {
  const u8 expected[setup_gdt_entries][8] = {
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x9B, 0xCF, 0x00},
      {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x93, 0xCF, 0x00},
      {0x67, 0x00, 0x00, 0x10, 0x00, 0x89, 0x00, 0x00},
  };
  EXPECT_EQ(std::memcmp(setup_gdt, expected, sizeof expected), 0);
  // The entry's table has the same flat segments, the accessed bit aside.
  EXPECT_EQ(setup_gdt[SETUP_CODE_SELECTOR / 8] & ~(u64{1} << 40), flat_code_descriptor);
  EXPECT_EQ(setup_gdt[SETUP_DATA_SELECTOR / 8] & ~(u64{1} << 40), flat_data_descriptor);
}

}  // namespace
}  // namespace boot::testing
