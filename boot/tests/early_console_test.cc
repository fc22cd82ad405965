/*
 * Checks which serial port and speed are picked from the kernel command line and how the UART is
 * then programmed. A fake UART bank hooks port_io_ops, keeps registers and divisor latches apart,
 * and logs the traffic. The tests either call uart_setup directly or point current_boot_params at
 * a zeroed block and call early_console_setup, then compare serial_base, the divisor and the log.
 * serial_base, current_boot_params and port_io_ops are globals, so a test has to put them back or
 * the next one starts from its leftovers.
 */
#include <boot/boot_params.h>
#include <boot/console.h>
#include <boot/early_console.h>
#include <boot/port_io.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace boot {
namespace {

struct access {
  bool write;
  u16 port;
  u8 value;
  bool operator==(const access&) const = default;
};

// 16550s at every base: line control bit 7 switches offsets 0 and 1 to the
// divisor latch. Every access is logged in order.
struct uart_ports {
  std::map<u16, u8> registers;
  std::map<u16, u8> latch;  // keyed by base and offset 0 or 1
  std::vector<access> log;

  static uart_ports* active;

  // The hooks are static functions with no object argument, so they find their registers through
  // active. One instance may live at a time: a second would take over the hooks, and its
  // destructor would clear them for both.
  uart_ports() {
    active = this;
    port_io_ops = {read, write, nullptr};
  }
  ~uart_ports() {
    port_io_ops = {};
    active = nullptr;
  }

  // Offsets 0 and 1 are the latch while bit 7 of the register at offset 3 is set. For port 0x3F9
  // the base is 0x3F8, so 0x3FB decides. A register not yet written is created as 0, which means a
  // closed latch.
  static bool in_latch(u16 port) {
    u16 base = port & ~7;
    return (port & 7) < 2 && (active->registers[base + 3] & 0x80);
  }
  static u8 read(u16 port) {
    u8 value = in_latch(port) ? active->latch[port] : active->registers[port];
    active->log.push_back({false, port, value});
    return value;
  }
  static void write(u8 value, u16 port) {
    active->log.push_back({true, port, value});
    (in_latch(port) ? active->latch[port] : active->registers[port]) = value;
  }

  // The high byte sits at offset 1: 0x80 in latch[base] and 0x01 in latch[base + 1] give 0x180, or
  // 384, the divisor for 300 baud.
  u32 divisor(u16 base) { return latch[base] | latch[base + 1] << 8; }
};
uart_ports* uart_ports::active;

TEST(UartSetupTest, ProgramsTheUartInTheExactOrder) {
  uart_ports ports;
  // The read in the expected log returns 0x03, so the old value must have been overwritten before
  // it is read. The divisor 115200 / 9600 = 12 then goes out as 0x0C and 0x00 between opening the
  // latch with 0x83 and closing it with 0x03.
  ports.registers[0x3FB] = 0x5B;  // whatever the line control held
  uart_setup(0x3F8, 9600);
  std::vector<access> expected = {
      {true, 0x3FB, 0x03}, {true, 0x3F9, 0x00},  {true, 0x3FA, 0x00}, {true, 0x3FC, 0x03}, {false, 0x3FB, 0x03},
      {true, 0x3FB, 0x83}, {true, 0x3F8, 0x0C}, {true, 0x3F9, 0x00}, {true, 0x3FB, 0x03},
  };
  EXPECT_EQ(ports.log, expected);
  EXPECT_EQ(serial_base, 0x3F8u);
  serial_base = 0;
}

// Divisor = 115200 / baud; nothing faster than 115200 exists, so higher
// speeds get divisor 1 rather than the 0 no UART accepts.
TEST(UartSetupTest, DivisorForEachSpeed) {
  // 1 baud needs 115200, or 0x1C200, which does not fit the 16-bit latch; 0xC200 remains. A
  // negative speed is expected to give divisor 1, like one that is too high.
  const std::pair<s32, u32> cases[] = {{115200, 1}, {57600, 2}, {38400, 3}, {9600, 12}, {300, 384},
                                       {1, 115200 & 0xFFFF}, {230400, 1}, {1000000, 1}, {-5, 1}};
  for (auto [baud, divisor] : cases) {
    uart_ports ports;
    uart_setup(0x2F8, baud);
    EXPECT_EQ(ports.divisor(0x2F8), divisor) << baud;
    // With bit 7 still set, later data bytes written to offset 0 would change the divisor instead
    // of being sent.
    EXPECT_EQ(ports.registers[0x2FB] & 0x80, 0) << "latch left open at " << baud;
  }
  serial_base = 0;
}

struct console_case {
  const char* line;
  u16 base;  // 0: no serial console
  u32 divisor;
  std::optional<u32> latch_before = std::nullopt;  // divisor already in the UART at base
};

class EarlyConsole : public ::testing::TestWithParam<console_case> {
 protected:
  void SetUp() override { current_boot_params = &params; }
  void TearDown() override {
    current_boot_params = nullptr;
    serial_base = 0;
  }
  boot_params params{};
};

TEST_P(EarlyConsole, ChoosesPortAndSpeed) {
  const console_case& c = GetParam();
  // The block holds just a 32-bit address of the text, so this string has to outlive
  // early_console_setup.
  std::string line = c.line;
  params.protocol_header.command_line_address = static_cast<u32>(reinterpret_cast<uintptr_t>(line.c_str()));
  uart_ports ports;
  // Presets the speed that a console= option without one should take over. A divisor of 3 is kept,
  // while 0 cannot be used and falls back to 12, which is 9600 baud.
  if (c.latch_before) {
    ports.latch[c.base] = *c.latch_before & 0xFF;
    ports.latch[c.base + 1] = *c.latch_before >> 8;
  }
  early_console_setup();
  EXPECT_EQ(serial_base, c.base);
  if (c.base == 0) {
    // The log holds reads too, so even probing a port fails this check.
    EXPECT_TRUE(ports.log.empty()) << "ports touched without a serial console";
  } else {
    EXPECT_EQ(ports.divisor(c.base), c.divisor);
    for (const access& a : ports.log) EXPECT_EQ(a.port & ~7, c.base) << "other port " << a.port;
  }
}

// Where both options name a port, earlyprintk= wins; if it names none, as with vga or a bare
// 0x3f8, console= is tried. Among several console= options the last one decides, so a final
// console=tty0 leaves no serial console. 1016 is 0x3F8 in decimal.
INSTANTIATE_TEST_SUITE_P(
    Lines, EarlyConsole,
    ::testing::Values(console_case{"earlyprintk=serial", 0x3F8, 12},
                      console_case{"earlyprintk=serial,ttyS1,115200", 0x2F8, 1},
                      console_case{"earlyprintk=ttyS0,57600", 0x3F8, 2},
                      console_case{"earlyprintk=ttyS1", 0x2F8, 12},
                      console_case{"earlyprintk=ttyS2", 0x3F8, 12},
                      console_case{"earlyprintk=ttyS", 0x3F8, 12},
                      console_case{"earlyprintk=serial,0x2f8,115200", 0x2F8, 1},
                      console_case{"earlyprintk=serial,0x2e8", 0x2E8, 12},
                      console_case{"earlyprintk=serial,0xzz", 0x3F8, 12},
                      console_case{"earlyprintk=serial,0x0,38400", 0x3F8, 12},
                      console_case{"earlyprintk=,ttyS1,9600", 0x2F8, 12},
                      console_case{"earlyprintk=serial,ttyS0,0", 0x3F8, 12},
                      console_case{"earlyprintk=serial,ttyS0,460800", 0x3F8, 1},
                      console_case{"earlyprintk=0x3f8", 0, 0},
                      console_case{"earlyprintk=0x3f8 console=uart,io,0x2f8,57600", 0x2F8, 2},
                      console_case{"earlyprintk=vga console=uart,io,0x2f8,57600", 0x2F8, 2},
                      console_case{"earlyprintk= console=uart,io,0x2f8,57600", 0x2F8, 2},
                      console_case{"console=uart8250,io,0x3f8,115200n8", 0x3F8, 1},
                      console_case{"console=uart8250,io,0x3f8,0", 0x3F8, 12},
                      console_case{"console=uart,io,1016,38400", 0x3F8, 3},
                      console_case{"console=uart,io,0x2f8", 0x2F8, 12, 12u},
                      console_case{"console=uart8250,io,0x3f8", 0x3F8, 12, 12u},
                      console_case{"console=uart8250,io,0x3f8", 0x3F8, 12, 0u},
                      console_case{"console=uart8250,io,0x3f8", 0x3F8, 3, 3u},
                      console_case{"console=uart,io,foo", 0, 0},
                      console_case{"console=uart,io,0,9600", 0, 0},
                      console_case{"console=ttyS0,115200", 0, 0},
                      console_case{"console=uart8250,mmio,0xfe000000", 0, 0},
                      console_case{"earlyprintk=ttyS1 console=uart,io,0x3f8", 0x2F8, 12},
                      console_case{"console=uart,io,0x3f8 console=tty0", 0, 0},
                      console_case{"console=tty0 console=uart,io,0x2f8,38400", 0x2F8, 3},
                      console_case{"quiet", 0, 0}));

// params is zeroed, so the command line address is 0, which has to count as having no line. This
// test has no parameter, so GetParam must not be called in it.
TEST_F(EarlyConsole, MissingLineSetsNothingUp) {
  uart_ports ports;
  early_console_setup();
  EXPECT_EQ(serial_base, 0u);
  EXPECT_TRUE(ports.log.empty());
}

}  // namespace
}  // namespace boot
