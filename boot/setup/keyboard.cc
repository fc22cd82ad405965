/*
 * Polls the BIOS for keys and times the wait by the clock's seconds. read_key() blocks without a
 * key, so its callers here ask key_available() first.
 */
#include <boot/setup/bios.h>
#include <boot/setup/keyboard.h>

namespace boot {

namespace {

constexpr u32 flag_zero = 0x40;

}  // namespace

bool key_available() {
  bios_regs regs;
  bios_regs_init(&regs);
  regs.eax.h = 0x01;
  bios_call(0x16, &regs, &regs);
  return (regs.eflags & flag_zero) == 0;
}

u8 read_key() {
  bios_regs regs;
  bios_regs_init(&regs);
  regs.eax.h = 0x00;
  bios_call(0x16, &regs, &regs);
  return regs.eax.l;
}

void flush_keys() {
  while (key_available()) read_key();
}

u8 rtc_seconds() {
  bios_regs regs;
  bios_regs_init(&regs);
  regs.eax.h = 0x02;
  bios_call(0x1A, &regs, &regs);
  return regs.edx.h;
}

u8 read_key_timeout() {
  u8 seconds = rtc_seconds();
  u32 changes = 0;
  for (;;) {
    if (key_available()) return read_key();
    u8 now = rtc_seconds();
    // Only a change matters, so the BCD seconds need no decoding. The first change may come at
    // once, which shortens the wait by up to a second.
    if (now != seconds) {
      seconds = now;
      if (++changes == key_timeout_changes) return 0;
    }
  }
}

}  // namespace boot
