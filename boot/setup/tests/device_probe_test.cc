#include <boot/setup/probes.h>

#include "stage_fixture.h"

namespace boot::testing {
namespace {

using DeviceProbeTest = StageTest;

TEST_F(DeviceProbeTest, KeyboardFlagsThenTypematicRate) {
  answer(0x16, 0x02, [](bios_regs& regs) { regs.eax.l = 0x23; });
  probe_keyboard();
  EXPECT_EQ(setup_boot_params.keyboard_flags, 0x23) << "stored whatever the carry";

  std::vector<bios_request> all = calls();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].vector, 0x16);
  EXPECT_EQ(all[0].regs.eax.x, 0x0200);
  EXPECT_EQ(all[1].vector, 0x16);
  EXPECT_EQ(all[1].regs.eax.x, 0x0305);
  EXPECT_EQ(all[1].regs.ebx.x, 0x0000) << "250 ms delay, 30 per second";
}

TEST_F(DeviceProbeTest, IstRecordOnlyFromLevelSix) {
  struct {
    s32 level;
    bool asked;
  } cases[] = {{3, false}, {5, false}, {6, true}, {15, true}, {64, true}};
  for (const auto& c : cases) {
    SetUp();
    cpu.cpu_level = c.level;
    answer(0x15, 0xE9, [](bios_regs& regs) {
      regs.eax.e = 0x47534943;
      regs.ebx.e = 0x01000002;
      regs.ecx.e = 0x00000003;
      regs.edx.e = 0x00000004;
    });
    probe_ist();

    const ist_info& ist = setup_boot_params.ist_info;
    if (c.asked) {
      ASSERT_EQ(calls().size(), 1u) << c.level;
      EXPECT_EQ(calls()[0].regs.eax.e, 0xE980u);
      EXPECT_EQ(calls()[0].regs.edx.e, 0x47534943u);
      EXPECT_EQ(ist.ist_eax, 0x47534943u) << "stored although the carry stayed set";
      EXPECT_EQ(ist.ist_ebx, 0x01000002u);
      EXPECT_EQ(ist.ist_ecx, 3u);
      EXPECT_EQ(ist.ist_edx, 4u);
    } else {
      EXPECT_TRUE(calls().empty()) << c.level;
      EXPECT_EQ(ist.ist_eax | ist.ist_ebx | ist.ist_ecx | ist.ist_edx, 0u);
    }
  }
}

// An APM BIOS; each field says how one of its answers goes wrong.
struct apm_bios {
  bool check_carry = false;
  u16 signature = 0x504D;
  u16 flags = 0x0003;
  bool connect_carry = false;
  bool recheck_fails = false;
  int checks = 0;

  void serve(bios_regs& regs) {
    switch (regs.eax.l) {
      case 0x00:
        if (++checks == 2 && recheck_fails) return;
        if (!check_carry) regs.eflags &= ~flag_carry;
        regs.eax.x = checks == 1 ? 0x0101 : 0x0102;
        regs.ebx.x = signature;
        regs.ecx.x = flags;
        break;
      case 0x03:
        if (!connect_carry) regs.eflags &= ~flag_carry;
        regs.eax.x = 0xF000;
        regs.ebx.e = 0x0000ABCD;
        regs.ecx.x = 0xF100;
        regs.edx.x = 0x0040;
        regs.esi.e = 0x2222FFF0;
        regs.edi.x = 0x0400;
        break;
      case 0x04:
        regs.eflags &= ~flag_carry;
        break;
    }
  }
};

TEST_F(DeviceProbeTest, PowerBiosConnectsTheThirtyTwoBitInterface) {
  apm_bios apm;
  answer(0x15, 0x53, [&](bios_regs& regs) { apm.serve(regs); });
  EXPECT_EQ(probe_power_bios(), 0);

  const apm_info& info = setup_boot_params.apm_info;
  EXPECT_EQ(info.apm_version, 0x0102) << "from the repeated check";
  EXPECT_EQ(info.code_segment, 0xF000);
  EXPECT_EQ(info.entry_offset, 0xABCDu);
  EXPECT_EQ(info.code_segment_16, 0xF100);
  EXPECT_EQ(info.data_segment, 0x0040);
  EXPECT_EQ(info.apm_flags, 0x0003);
  EXPECT_EQ(info.code_segment_length, 0xFFF0);
  EXPECT_EQ(info.code_segment_16_length, 0x2222);
  EXPECT_EQ(info.data_segment_length, 0x0400);

  std::vector<u16> functions;
  for (const bios_request& r : calls()) {
    functions.push_back(r.regs.eax.x);
    EXPECT_EQ(r.regs.ebx.x, 0) << "one request record, only AL changes";
  }
  EXPECT_EQ(functions, (std::vector<u16>{0x5300, 0x5304, 0x5303, 0x5300}));
}

TEST_F(DeviceProbeTest, PowerBiosFailures) {
  struct {
    const char* name;
    apm_bios apm;
    std::vector<u16> functions;
    bool connect_fields;
  } cases[] = {
      {"no APM", {.check_carry = true}, {0x5300}, false},
      {"not the PM signature", {.signature = 0x4D50}, {0x5300}, false},
      {"no 32-bit interface", {.flags = 0x0001}, {0x5300}, false},
      {"connect fails", {.connect_carry = true}, {0x5300, 0x5304, 0x5303}, true},
      {"repeated check fails", {.recheck_fails = true}, {0x5300, 0x5304, 0x5303, 0x5300, 0x5304}, true},
  };
  for (auto& c : cases) {
    SetUp();
    answer(0x15, 0x53, [&](bios_regs& regs) { c.apm.serve(regs); });
    EXPECT_EQ(probe_power_bios(), -1) << c.name;

    std::vector<u16> functions;
    for (const bios_request& r : calls()) functions.push_back(r.regs.eax.x);
    EXPECT_EQ(functions, c.functions) << c.name;
    const apm_info& info = setup_boot_params.apm_info;
    EXPECT_EQ(info.apm_version, 0) << c.name;
    EXPECT_EQ(info.apm_flags, 0) << c.name;
    EXPECT_EQ(info.code_segment, c.connect_fields ? 0xF000 : 0) << c.name;
    EXPECT_EQ(info.entry_offset, c.connect_fields ? 0xABCDu : 0u) << c.name;
  }
}

}  // namespace
}  // namespace boot::testing
