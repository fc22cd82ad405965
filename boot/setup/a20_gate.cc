/*
 * Opens the A20 gate so that addresses above 1 MiB stop wrapping to low memory. open_a20_gate
 * tries the BIOS, the keyboard controller and the system control port in turn, and probes memory
 * after each, because only the probe decides success. The whole round repeats up to 255 times.
 */
#include <boot/port_io.h>
#include <boot/setup/a20_memory.h>
#include <boot/setup/bios.h>
#include <boot/setup/protected_mode.h>

namespace boot {

namespace {

constexpr u32 attempts = 255;
constexpr u32 quick_passes = 32;
constexpr u32 slow_passes = 0x200000;

constexpr u16 kbc_data_port = 0x60;
constexpr u16 kbc_status_port = 0x64;
constexpr u8 kbc_output_full = 0x01;
constexpr u8 kbc_input_full = 0x02;
constexpr u8 kbc_absent = 0xFF;
constexpr u32 kbc_wait_passes = 100000;
constexpr u32 kbc_absent_limit = 32;
constexpr u8 kbc_write_output_port = 0xD1;
constexpr u8 kbc_output_port_a20_on = 0xDF;
constexpr u8 kbc_null_command = 0xFF;

constexpr u16 system_control_port = 0x92;
constexpr u8 system_control_fast_reset = 0x01;
constexpr u8 system_control_a20 = 0x02;

// Linear 0x200 as 0000:0200 and, 1 MiB above, as FFFF:0210: the same dword
// while A20 is off.
constexpr u16 low_segment = 0x0000;
constexpr u16 low_offset = 0x0200;
constexpr u16 high_segment = 0xFFFF;
constexpr u16 high_offset = 0x0210;

bool a20_on(u32 passes) { return a20_probe(passes) != 0; }

void a20_through_bios() {
  bios_regs regs;
  bios_regs_init(&regs);
  regs.eax.x = 0x2401;
  bios_call(0x15, &regs, nullptr);
}

void a20_through_kbc() {
  kbc_wait_input_empty();
  // Each byte to the controller needs an empty input buffer, hence the wait before every write.
  port_io_ops.write_byte(kbc_write_output_port, kbc_status_port);
  kbc_wait_input_empty();
  port_io_ops.write_byte(kbc_output_port_a20_on, kbc_data_port);
  kbc_wait_input_empty();
  port_io_ops.write_byte(kbc_null_command, kbc_status_port);
  kbc_wait_input_empty();
}

void a20_through_system_control_port() {
  u8 value = port_io_ops.read_byte(system_control_port);
  // The reset bit must be written as 0, since setting it restarts the machine; the other bits keep
  // their values.
  value = static_cast<u8>((value & ~system_control_fast_reset) | system_control_a20);
  port_io_ops.write_byte(value, system_control_port);
}

}  // namespace

// Writes a changing value low and compares it with the dword 1 MiB up. With A20 off both are the
// same cell and the result is 0 on every pass. With A20 on, a high dword that happens to equal the
// counter, say 5, differs on the next pass: 6 ^ 5 = 3.
u32 a20_probe(u32 passes) {
  u32 saved = a20_memory_read(low_segment, low_offset);
  u32 counter = saved;
  u32 difference = 0;
  while (passes-- > 0) {
    ++counter;
    a20_memory_write(low_segment, low_offset, counter);
    io_delay();
    difference = a20_memory_read(high_segment, high_offset) ^ counter;
    if (difference != 0) break;
  }
  // The low dword belongs to someone else, so it is put back on both outcomes.
  a20_memory_write(low_segment, low_offset, saved);
  return difference;
}

int kbc_wait_input_empty() {
  u32 absent_reads = 0;
  for (u32 pass = 0; pass < kbc_wait_passes; ++pass) {
    io_delay();
    u8 status = port_io_ops.read_byte(kbc_status_port);
    // Counts reads of 0xFF over the whole wait, not only consecutive ones; the 32nd ends it as no
    // controller.
    if (status == kbc_absent && ++absent_reads == kbc_absent_limit) return -1;
    // A pending output byte is read and thrown away, then the status is checked afresh.
    if (status == kbc_absent || (status & kbc_output_full)) {
      io_delay();
      port_io_ops.read_byte(kbc_data_port);
      continue;
    }
    if (status & kbc_input_full) continue;
    return 0;
  }
  return -1;
}

int open_a20_gate() {
  for (u32 attempt = 0; attempt < attempts; ++attempt) {
    if (a20_on(quick_passes)) return 0;

    a20_through_bios();
    if (a20_on(quick_passes)) return 0;

    int kbc = kbc_wait_input_empty();
    // Probed again after the wait, so a BIOS call that took effect late is noticed before the
    // controller is commanded.
    if (a20_on(quick_passes)) return 0;

    if (kbc == 0) {
      a20_through_kbc();
      if (a20_on(slow_passes)) return 0;
    }

    a20_through_system_control_port();
    if (a20_on(slow_passes)) return 0;
  }
  return -1;
}

}  // namespace boot
