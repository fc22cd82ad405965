/*
 * Sends a byte to the port at serial_base once the line status shows an empty transmitter.
 */
#include <boot/arch/x86.h>
#include <boot/console.h>
#include <boot/port_io.h>

namespace boot {

u32 serial_base;

namespace {

constexpr u16 line_status_offset = 5;
constexpr u8 transmitter_empty = 0x20;
constexpr u32 max_status_reads = 65535;

}  // namespace

void serial_put_byte(u8 byte) {
  u16 base = static_cast<u16>(serial_base);
  u16 line_status = static_cast<u16>(base + line_status_offset);
  // After 65535 reads the byte is written regardless, so a dead port costs time but cannot hang
  // the boot.
  for (u32 reads = 1; !(port_io_ops.read_byte(line_status) & transmitter_empty) && reads < max_status_reads;
       ++reads) {
    x86::pause();
  }
  port_io_ops.write_byte(byte, base);
}

}  // namespace boot
