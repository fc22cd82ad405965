/*
 * Prints text through the BIOS teletype call, one byte at a time, and copies each byte to the
 * serial port when serial_base is nonzero.
 */
#include <boot/console.h>
#include <boot/setup/bios.h>
#include <boot/setup/console.h>

namespace boot {

namespace {

constexpr u8 teletype_output = 0x0E;
constexpr u16 page0_attribute7 = 0x0007;

// One byte to the teletype and the serial copy.
void console_put(u8 ch) {
  bios_regs regs;
  bios_regs_init(&regs);
  regs.eax.h = teletype_output;
  regs.eax.l = ch;
  regs.ebx.x = page0_attribute7;
  regs.ecx.x = 1;
  bios_call(0x10, &regs, nullptr);
  if (serial_base != 0) serial_put_byte(ch);
}

}  // namespace

void setup_print_char(int ch) {
  // The teletype's line feed only moves down, so a carriage return goes first.
  if (ch == '\n') console_put('\r');
  console_put(static_cast<u8>(ch));
}

void setup_print(const char* text) {
  while (*text) setup_print_char(static_cast<u8>(*text++));
}

}  // namespace boot
