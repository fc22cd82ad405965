/*
 * Programs a serial port for 8 data bits, no parity and one stop bit, with interrupts and FIFO
 * off, then sets its speed. Register access goes through port_io_ops, which must be filled in
 * first.
 */
#include <boot/console.h>
#include <boot/early_console.h>
#include <boot/port_io.h>

namespace boot {

const u16 serial_port_bases[2] = {0x3F8, 0x2F8};

namespace {

constexpr u16 line_control = 3;
constexpr u16 interrupt_enable = 1;
constexpr u16 fifo_control = 2;
constexpr u16 modem_control = 4;
constexpr u8 eight_n_one = 0x03;
constexpr u8 dtr_rts = 0x03;
constexpr u8 divisor_latch_access = 0x80;

}  // namespace

void uart_setup(u32 base, s32 baud) {
  u16 port = static_cast<u16>(base);
  auto write = port_io_ops.write_byte;
  write(eight_n_one, static_cast<u16>(port + line_control));
  write(0x00, static_cast<u16>(port + interrupt_enable));
  write(0x00, static_cast<u16>(port + fifo_control));
  write(dtr_rts, static_cast<u16>(port + modem_control));

  u32 rate = static_cast<u32>(baud);
  // A rate above the clock would divide down to 0, so it gets the smallest divisor, 1. baud must
  // not be 0.
  u32 divisor = rate > uart_clock_rate ? 1 : uart_clock_rate / rate;
  u8 c = port_io_ops.read_byte(static_cast<u16>(port + line_control));
  // While this bit is set, offsets 0 and 1 take the divisor's low and high bytes instead of data
  // and interrupt enable; the last write clears it again.
  write(static_cast<u8>(c | divisor_latch_access), static_cast<u16>(port + line_control));
  write(static_cast<u8>(divisor & 0xFF), port);
  write(static_cast<u8>((divisor >> 8) & 0xFF), static_cast<u16>(port + interrupt_enable));
  write(static_cast<u8>(c & ~divisor_latch_access), static_cast<u16>(port + line_control));

  serial_base = base;
}

}  // namespace boot
