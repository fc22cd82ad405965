/*
 * Runs the whole of setup_main with its stages replaced by recording fakes, up to the far jump,
 * which the test build reports as an exception. Tests write header fields into the modelled memory
 * as a loader would, run the sequence, then check the trace, the text printed and the boot
 * parameters. Where a value matters at a certain moment, a hook on the fake step captures it
 * there.
 */
#include <boot/halt.h>
#include <boot/setup/entry.h>
#include <boot/setup/mode_switch.h>

#include "sequence_fakes.h"
#include "stage_fixture.h"

namespace boot::testing {
namespace {

constexpr const char debug_notice[] = "early console in setup code\r\n";
constexpr const char ancient_warning[] = "WARNING: Ancient bootloader, some functionality may be limited!\r\n";

class SetupMainTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    // Resetting the fakes also drops the hook of an earlier row, so it has to come before install
    // and before the hook is set below.
    fakes = {};
    mode_switch_log = {};
    fakes.install();
    // The loaded header as QEMU's loader leaves it.
    loaded_u8(0x211, 0x81);
    // Offset 0x212 holds the legacy move size, 0x214 the address of the 32-bit code and 0x224 the
    // heap end.
    loaded_u16(0x212, 0x8000);
    loaded_u32(0x214, 0x100000);
    loaded_u16(0x224, 0xFE00);
    // The display step is the last before the switch; from there on the
    // switch's port writes go to the recording routines again.
    fakes.on_step = [](const std::string& step) {
      // setup_main puts the stage's own port routines in place at its start, which displaces the
      // recording ones installed above.
      if (step == "choose_video_mode") fakes.install();
    };
  }
  void TearDown() override {
    // Keeps port accesses of later tests out of this trace.
    port_io_ops = {};
    StageTest::TearDown();
  }

  void loaded_u8(u16 at, u8 v) { setup_model.memory[at] = v; }
  void loaded_u16(u16 at, u16 v) { std::memcpy(&setup_model.memory[at], &v, 2); }
  void loaded_u32(u16 at, u32 v) { std::memcpy(&setup_model.memory[at], &v, 4); }

  // Reaching the end of setup_main without the exception is recorded as a failure, and an empty
  // result lets the test finish.
  far_jumped run() {
    try {
      setup_main();
    } catch (const far_jumped& j) {
      return j;
    }
    ADD_FAILURE() << "setup_main ended without the far jump";
    return {};
  }

  std::vector<std::string> steps() const {
    std::vector<std::string> out;
    for (const std::string& entry : fakes.trace) {
      // Port accesses contain a space and step names do not; the delay entry has none either, so
      // it is excluded by name.
      if (entry.find(' ') == std::string::npos && entry != "delay") out.push_back(entry);
    }
    return out;
  }
};

TEST_F(SetupMainTest, StepsInTheirOrderEndingInTheFarJump) {
  run();
  EXPECT_EQ(steps(), (std::vector<std::string>{"early_console_setup", "check_processor", "probe_memory",
                                               "probe_keyboard", "probe_ist", "probe_power_bios", "probe_disks",
                                               "choose_video_mode", "cli", "open_a20_gate", "lidt", "lgdt",
                                               "jump"}));
}

TEST_F(SetupMainTest, PortRoutinesAndHeaderCopyComeFirst) {
  // The pattern makes each header byte differ from its neighbours, so a shifted copy is noticed.
  // It also yields the command-line address 0x2D261F18, which lies above 1 MiB and is not read.
  for (u32 at = 0x1F1; at < 0x26C; ++at) setup_model.memory[at] = static_cast<u8>(at * 7);
  loaded_u8(0x211, 0x81);
  // A marker just past the header, to show that the copy stops in time.
  setup_model.memory[0x26C] = 0x5A;
  bool checked = false;
  // This replaces the fixture's hook, so it must reinstall the recording port routines itself.
  fakes.on_step = [&](const std::string& step) {
    if (step != "early_console_setup") {
      if (step == "choose_video_mode") fakes.install();
      return;
    }
    checked = true;
    EXPECT_EQ(port_io_ops.read_byte, port_read_byte) << "the stage's own port routines";
    EXPECT_EQ(port_io_ops.write_byte, port_write_byte);
    EXPECT_EQ(port_io_ops.write_word, port_write_word);
    const u8* block = reinterpret_cast<const u8*>(&setup_boot_params);
    EXPECT_EQ(std::memcmp(block + 0x1F1, &setup_model.memory[0x1F1], 0x26C - 0x1F1), 0) << "all 123 bytes";
    EXPECT_EQ(block[0x26C], 0) << "nothing past the header";
    EXPECT_EQ(block[0x1F0], 0);
  };
  run();
  EXPECT_TRUE(checked);
}

TEST_F(SetupMainTest, LegacyCommandLineProtocol) {
  struct {
    const char* name;
    u32 loader_line;
    u16 magic;
    u16 offset;
    u16 move_size;
    u32 line;
  } cases[] = {
      {"offset inside the setup segment", 0, 0xA33F, 0x4000, 0x8000, 0x14000},
      {"offset just below legacy_move_size", 0, 0xA33F, 0x7FFF, 0x8000, 0x17FFF},
      {"offset equal to legacy_move_size", 0, 0xA33F, 0x8000, 0x8000, 0x98000},
      {"offset above it", 0, 0xA33F, 0xF000, 0x8000, 0x9F000},
      {"no magic", 0, 0xA33E, 0x4000, 0x8000, 0},
      {"the loader's line wins", 0x20000, 0xA33F, 0x4000, 0x8000, 0x20000},
  };
  for (const auto& c : cases) {
    SetUp();
    // An offset below the move size is relative to this segment: 0x10000 + 0x4000 = 0x14000. From
    // the move size on it counts from 0x90000, so 0x8000 gives 0x98000.
    setup_model.segment = 0x1000;
    loaded_u32(0x228, c.loader_line);
    loaded_u16(0x20, c.magic);
    loaded_u16(0x22, c.offset);
    loaded_u16(0x212, c.move_size);
    // setup_main searches the line for words, so there must be one at the expected address.
    if (c.line != 0) command_line(c.line, "");
    run();
    EXPECT_EQ(setup_boot_params.protocol_header.command_line_address, c.line) << c.name;
    TearDown();
    mapped.clear();
  }
}

TEST_F(SetupMainTest, DebugNoticeOnlyForTheWordInAReachableLine) {
  struct {
    const char* name;
    u32 address;
    const char* line;
    bool notice;
  } cases[] = {
      {"no line", 0, nullptr, false},
      {"debug", 0x20000, "console=ttyS0 debug", true},
      {"debug as a value", 0x20000, "loglevel=debug", false},
      {"longer word", 0x20000, "debugger", false},
      {"line at 1 MiB", 0x100000, "debug", false},
      {"legacy line", 0x14000, "debug", true},
  };
  for (const auto& c : cases) {
    SetUp();
    if (c.line) command_line(c.address, c.line);
    if (c.address == 0x14000) {
      // The address has to be 0 for the legacy fields to count. Offset 0x4000 is below the move
      // size from SetUp, so the line is found at 0x14000.
      setup_boot_params.protocol_header.command_line_address = 0;
      loaded_u16(0x20, 0xA33F);
      loaded_u16(0x22, 0x4000);
    } else {
      loaded_u32(0x228, c.address);
    }
    run();
    EXPECT_EQ(printed, c.notice ? debug_notice : "") << c.name;
    TearDown();
    mapped.clear();
  }
}

// The limit is the lower of the loader's end plus 0x200 and the stack pointer less 0x400. In the
// first row these are 0x10000 and 0xFBF0, so the stack decides. With a stack pointer of 0x0300 the
// subtraction wraps to a huge number, and the loader's end, 0x6200, is the lower one.
TEST_F(SetupMainTest, HeapEndsAtTheLoadersEndButClearOfTheStack) {
  struct {
    const char* name;
    u8 load_flags;
    u16 heap_end;
    u32 sp;
    u32 limit;
    bool warning;
  } cases[] = {
      {"QEMU: the stack is nearer", 0x81, 0xFE00, 0xFFF0, 0xFBF0, false},
      {"GRUB linux16", 0x81, 0x8E00, 0x9000, 0x8C00, false},
      {"the loader's end is nearer", 0x81, 0x6000, 0xFFF0, 0x6200, false},
      {"a stack pointer below 1 KiB wraps", 0x81, 0x6000, 0x0300, 0x6200, false},
      {"no heap flag", 0x01, 0xFE00, 0xFFF0, 0x5800, true},
  };
  for (const auto& c : cases) {
    SetUp();
    loaded_u8(0x211, c.load_flags);
    loaded_u16(0x224, c.heap_end);
    setup_model.stack_pointer = c.sp;
    setup_model.memory_end = 0x5800;
    // Both marks start at the image end, so without the heap flag the limit stays 0x5800 and the
    // heap is empty.
    setup_heap_next = setup_heap_end = 0x5800;
    u32 at_check = 0;
    fakes.on_step = [&](const std::string& step) {
      // Captured at this step because the limit must already hold when the processor check runs.
      if (step == "check_processor") at_check = setup_heap_end;
      if (step == "choose_video_mode") fakes.install();
    };
    run();
    EXPECT_EQ(at_check, c.limit) << c.name << ": set before the processor check";
    EXPECT_EQ(setup_heap_next, 0x5800u) << c.name;
    EXPECT_EQ(printed, c.warning ? ancient_warning : "") << c.name;
  }
}

TEST_F(SetupMainTest, NoticeComesBeforeTheWarning) {
  command_line(0x20000, "debug");
  loaded_u32(0x228, 0x20000);
  // Clears the heap flag, which brings up the warning next to the notice.
  loaded_u8(0x211, 0x01);
  run();
  EXPECT_EQ(printed, std::string(debug_notice) + ancient_warning);
}

TEST_F(SetupMainTest, RefusedProcessorHaltsBeforeTheProbes) {
  fakes.check_processor_result = -1;
  // In the test build halting throws, which ends the call here.
  EXPECT_THROW(setup_main(), halted);
  EXPECT_EQ(steps(), (std::vector<std::string>{"early_console_setup", "check_processor"}));
  EXPECT_EQ(printed, "Unable to boot - please use a kernel appropriate for your CPU.\r\n");
}

}  // namespace
}  // namespace boot::testing
