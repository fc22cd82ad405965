#include <boot/cmdline.h>
#include <boot/console.h>
#include <boot/early_console.h>
#include <boot/number.h>
#include <boot/port_io.h>
#include <boot/string.h>

namespace boot {

namespace {

constexpr s32 earlyprintk_buffer = 32;
constexpr s32 console_buffer = 64;

// Only strncmp: the 16-bit stage carries no strlen.
template <size_t n>
bool starts_with(const char* text, const char (&prefix)[n]) {
  return strncmp(text, prefix, n - 1) == 0;
}

// A speed of 0, or none at all, is the default.
s32 speed_at(const char* text) {
  s32 baud = static_cast<s32>(parse_unsigned(text, nullptr, 0));
  return baud == 0 ? default_baud : baud;
}

// serial[,0xPORT | ,ttySn][,BAUD], also ttySn[,BAUD]; a port number is read
// only after "serial,".
void earlyprintk_setup(const char* value) {
  u32 port = 0;
  u32 p = 0;
  if (starts_with(value, "serial")) {
    port = serial_port_bases[0];
    p = 6;
  }
  if (value[p] == ',') ++p;
  if (p == 7 && starts_with(value + p, "0x")) {
    char* end;
    port = static_cast<u32>(parse_unsigned(value + p, &end, 16));
    if (port == 0 || end == value + p + 2) {
      port = serial_port_bases[0];
    } else {
      p = static_cast<u32>(end - value);
    }
  } else if (starts_with(value + p, "ttyS")) {
    port = serial_port_bases[value[p + 4] == '1' ? 1 : 0];
    p += 4;
    if (value[p] != 0) ++p;
  }
  if (value[p] == ',') ++p;
  s32 baud = speed_at(value + p);
  if (port != 0) uart_setup(port, baud);
}

// The speed the UART at port runs at now, read from its divisor latch.
s32 current_speed(u32 port) {
  u16 line_control = static_cast<u16>(port + 3);
  u8 c = port_io_ops.read_byte(line_control);
  port_io_ops.write_byte(static_cast<u8>(c | 0x80), line_control);
  u32 low = port_io_ops.read_byte(static_cast<u16>(port));
  u32 high = port_io_ops.read_byte(static_cast<u16>(port + 1));
  port_io_ops.write_byte(c, line_control);
  u32 divisor = high * 256 + low;
  return divisor == 0 ? default_baud : static_cast<s32>(uart_clock_rate / divisor);
}

// uart8250,io,PORT[,BAUD] or uart,io,PORT[,BAUD]; without a speed the UART
// keeps the one it has.
void console_option_setup(const char* value) {
  const char* number;
  if (starts_with(value, "uart8250,io,")) {
    number = value + 12;
  } else if (starts_with(value, "uart,io,")) {
    number = value + 8;
  } else {
    return;
  }
  char* end;
  u32 port = static_cast<u32>(parse_unsigned(number, &end, 0));
  if (port == 0) return;
  s32 baud = *end == ',' ? speed_at(end + 1) : current_speed(port);
  uart_setup(port, baud);
}

}  // namespace

void early_console_setup() {
  char earlyprintk[earlyprintk_buffer];
  if (boot_cmdline_value("earlyprintk", earlyprintk, earlyprintk_buffer) > 0) earlyprintk_setup(earlyprintk);
  if (serial_base != 0) return;
  char console[console_buffer];
  if (boot_cmdline_value("console", console, console_buffer) > 0) console_option_setup(console);
}

}  // namespace boot
