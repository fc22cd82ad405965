#include <boot/halt.h>
#include <boot/port_io.h>
#include <boot/setup/a20_memory.h>
#include <boot/setup/protected_mode.h>

#include <deque>
#include <optional>

#include "stage_fixture.h"

namespace boot::testing {
namespace {

// A PC's A20 line with the three ways of switching it on, each of which may
// work or not, and a keyboard controller whose status reads are scripted.
struct a20_machine {
  bool bios_works = false;
  bool kbc_works = false;
  // The system control port switches the line on from this write on (0: never).
  u32 port92_works_from = 0;
  // Slow hardware: the line comes on only once this many delays have passed
  // since the switching call or write.
  u32 lag = 0;
  std::optional<u32> line_on_at_delay;
  std::deque<u8> kbc_status;
  u8 kbc_idle_status = 0x00;  // once the script is used up; 0xFF: no controller
  u8 port92 = 0x01;

  std::vector<std::string> trace;  // everything but the delay port and status reads
  u32 delays = 0;
  u32 status_reads = 0;
  u32 data_reads = 0;
  u32 port92_writes = 0;
  bool kbc_expects_output_port = false;

  static inline a20_machine* active;

  static std::string hex(u32 v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
  }

  static u8 read(u16 port) {
    a20_machine& m = *active;
    if (port == 0x64) {
      ++m.status_reads;
      if (m.kbc_status.empty()) return m.kbc_idle_status;
      u8 status = m.kbc_status.front();
      m.kbc_status.pop_front();
      return status;
    }
    if (port == 0x60) {
      ++m.data_reads;
      return 0;
    }
    m.trace.push_back("in " + hex(port));
    return port == 0x92 ? m.port92 : 0xFF;
  }

  static void write(u8 value, u16 port) {
    a20_machine& m = *active;
    if (port == 0x80) {
      m.delays += value == 0;
      if (m.line_on_at_delay && m.delays >= *m.line_on_at_delay) a20_memory.line_on = true;
      return;
    }
    m.trace.push_back("out " + hex(port) + " " + hex(value));
    if (port == 0x64) m.kbc_expects_output_port = value == 0xD1;
    if (port == 0x60 && m.kbc_expects_output_port && value == 0xDF && m.kbc_works) m.switch_on();
    if (port == 0x92) {
      m.port92 = value;
      ++m.port92_writes;
      if (m.port92_works_from != 0 && m.port92_writes >= m.port92_works_from && (value & 0x02)) m.switch_on();
    }
  }

  static void write_word(u16, u16) { ADD_FAILURE() << "no word writes"; }

  void switch_on() {
    if (lag == 0) {
      a20_memory.line_on = true;
    } else {
      line_on_at_delay = delays + lag;
    }
  }
};

class A20GateTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    a20_memory = {};
    a20_memory.at(0x200) = 0x12345678;
    machine = a20_machine{};
    a20_machine::active = &machine;
    port_io_ops = {a20_machine::read, a20_machine::write, a20_machine::write_word};
    answer(0x15, 0x24, [this](bios_regs& regs) {
      machine.trace.push_back("bios " + a20_machine::hex(regs.eax.x));
      if (machine.bios_works) machine.switch_on();
    });
  }
  void TearDown() override {
    port_io_ops = {};
    StageTest::TearDown();
  }

  a20_machine machine;
};

const std::vector<std::string> kbc_method = {"out 64 d1", "out 60 df", "out 64 ff"};
const std::vector<std::string> port92_method = {"in 92", "out 92 2"};

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(A20GateTest, MethodsInTheirOrderUpToTheFirstThatWorks) {
  struct {
    const char* name;
    bool already_on, bios, kbc_present, kbc;
    u32 port92_from;
    std::vector<std::string> trace;
  } cases[] = {
      {"already on", true, false, true, false, 0, {}},
      {"BIOS", false, true, true, false, 0, {"bios 2401"}},
      {"keyboard controller", false, false, true, true, 0, join({{"bios 2401"}, kbc_method})},
      {"controller fails, port 0x92 in the same attempt", false, false, true, false, 1,
       join({{"bios 2401"}, kbc_method, port92_method})},
      {"no controller", false, false, false, false, 1, join({{"bios 2401"}, port92_method})},
      {"third attempt", false, false, false, false, 3,
       join({{"bios 2401"}, {"in 92", "out 92 2"}, {"bios 2401"}, {"in 92", "out 92 2"}, {"bios 2401"},
             {"in 92", "out 92 2"}})},
  };
  for (const auto& c : cases) {
    SetUp();
    a20_memory.line_on = c.already_on;
    machine.bios_works = c.bios;
    machine.kbc_works = c.kbc;
    machine.port92_works_from = c.port92_from;
    if (!c.kbc_present) machine.kbc_idle_status = 0xFF;

    EXPECT_EQ(open_a20_gate(), 0) << c.name;
    EXPECT_TRUE(a20_memory.line_on) << c.name;
    EXPECT_EQ(machine.trace, c.trace) << c.name;
    EXPECT_EQ(a20_memory.at(0x200), 0x12345678u) << c.name;
    if (c.already_on || c.bios) {
      EXPECT_EQ(machine.status_reads, 0u) << c.name << ": controller untouched";
    }
    TearDown();
  }
}

TEST_F(A20GateTest, SystemControlPortKeepsItsOtherBitsAndNeverResets) {
  struct {
    u8 before, written;
  } cases[] = {{0x01, 0x02}, {0x00, 0x02}, {0xFF, 0xFE}, {0xA5, 0xA6}};
  for (const auto& c : cases) {
    SetUp();
    machine.kbc_idle_status = 0xFF;
    machine.port92 = c.before;
    machine.port92_works_from = 1;
    EXPECT_EQ(open_a20_gate(), 0);
    EXPECT_EQ(machine.trace.back(), "out 92 " + a20_machine::hex(c.written)) << int{c.before};
    TearDown();
  }
}

// The quick tests run 32 passes, the slow ones after the controller and the
// system control port 0x200000: a line that comes on at the last pass of a
// test is found by it, one that takes a pass longer is not.
TEST_F(A20GateTest, SlowHardwareIsFoundWithinThePassesOfEachTest) {
  enum method { bios, controller, port92 };
  struct {
    const char* name;
    method works;
    u32 lag;
    bool controller_asked;
    bool port92_written;
    u32 delays;
  } cases[] = {
      {"BIOS, on at the 32nd pass", bios, 32, false, false, 32 + 32},
      {"BIOS, on at the 33rd pass", bios, 33, true, false, 32 + 32 + 1 + 1},
      // Two controller waits follow the controller's switching write.
      {"controller, on at the last slow pass", controller, 2 + 0x200000, true, false, 32 + 32 + 1 + 32 + 4 + 0x200000},
      {"controller, a pass later", controller, 2 + 0x200001, true, true, 32 + 32 + 1 + 32 + 4 + 0x200000 + 1},
      {"port 0x92, on at the last slow pass", port92, 0x200000, true, true, 32 + 32 + 63 + 32 + 0x200000},
      {"port 0x92, a pass later: the next attempt's first test", port92, 0x200001, true, true,
       32 + 32 + 63 + 32 + 0x200000 + 1},
  };
  for (const auto& c : cases) {
    SetUp();
    machine.bios_works = c.works == bios;
    machine.kbc_works = c.works == controller;
    machine.port92_works_from = c.works == port92 ? 1 : 0;
    if (c.works == port92) machine.kbc_idle_status = 0xFF;
    machine.lag = c.lag;
    EXPECT_EQ(open_a20_gate(), 0) << c.name;
    EXPECT_EQ(machine.status_reads != 0, c.controller_asked) << c.name;
    EXPECT_EQ(machine.port92_writes != 0, c.port92_written) << c.name;
    EXPECT_EQ(machine.delays, c.delays) << c.name;
    EXPECT_EQ(std::count(machine.trace.begin(), machine.trace.end(), "bios 2401"), 1) << c.name;
    TearDown();
  }
}

// A line that never comes on, without a controller: 255 attempts, each with
// three quick tests, a controller wait that meets no controller (32 status
// reads and 31 drains) and the slow test after port 0x92; then the stage's
// message and the halt.
TEST_F(A20GateTest, ShutGateGivesUpAfter255AttemptsAndHaltsWithItsMessage) {
  machine.kbc_idle_status = 0xFF;
  EXPECT_THROW(enter_protected_mode(), halted);
  EXPECT_EQ(printed, "A20 gate not responding, unable to boot...\r\n");
  EXPECT_EQ(machine.delays, 1 + 255 * (3 * 32 + 63 + 0x200000)) << "one after masking NMI, then the attempts";
  EXPECT_EQ(std::count(machine.trace.begin(), machine.trace.end(), "bios 2401"), 255);
  EXPECT_EQ(machine.port92_writes, 255u);
  EXPECT_EQ(machine.trace.back(), "out 92 2") << "nothing after the last attempt";
  EXPECT_EQ(a20_memory.at(0x200), 0x12345678u);
}

TEST_F(A20GateTest, ProbeFindsTheAliasAndRestoresTheDword) {
  struct {
    bool on;
    u32 passes;
    bool found;
    u32 delays;
  } cases[] = {{false, 32, false, 32}, {false, 0x1000, false, 0x1000}, {true, 32, true, 1}, {false, 0, false, 0}};
  for (const auto& c : cases) {
    SetUp();
    a20_memory.line_on = c.on;
    a20_memory.at(0x100200) = 0x12345678;
    u32 result = a20_probe(c.passes);
    EXPECT_EQ(result != 0, c.found) << c.passes;
    EXPECT_EQ(machine.delays, c.delays) << "one delay a pass";
    EXPECT_EQ(a20_memory.at(0x200), 0x12345678u);
    if (c.on) {
      EXPECT_EQ(result, 0x12345679u ^ 0x12345678u) << "the exclusive-or of the two";
    }
    TearDown();
  }
}

TEST_F(A20GateTest, ControllerWaitDrainsOutputAndGivesUpWithoutAController) {
  struct {
    const char* name;
    std::vector<u8> status;
    u8 idle;
    int result;
    u32 status_reads;
    u32 data_reads;
  } cases[] = {
      {"empty at once", {}, 0x00, 0, 1, 0},
      {"output drained first", {0x01, 0x01}, 0x00, 0, 3, 2},
      {"input full, then empty", {0x02, 0x02, 0x02}, 0x00, 0, 4, 0},
      {"both bits: output drained", {0x03}, 0x00, 0, 2, 1},
      {"31 reads of 0xFF, then a controller", std::vector<u8>(31, 0xFF), 0x00, 0, 32, 31},
      {"no controller", {}, 0xFF, -1, 32, 31},
      {"0xFF counted in total", {0xFF, 0x02, 0xFF, 0x01}, 0xFF, -1, 34, 32},
      {"input never empties", {}, 0x02, -1, 100000, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    machine.kbc_status.assign(c.status.begin(), c.status.end());
    machine.kbc_idle_status = c.idle;
    EXPECT_EQ(kbc_wait_input_empty(), c.result) << c.name;
    EXPECT_EQ(machine.status_reads, c.status_reads) << c.name;
    EXPECT_EQ(machine.data_reads, c.data_reads) << c.name;
    TearDown();
  }
}

}  // namespace
}  // namespace boot::testing
