#include "serial.h"

#include "x86.h"

namespace kernel_proper {

namespace {
constexpr uint16_t com1 = 0x3F8;
constexpr uint8_t transmitter_empty = 0x20;

void put(char c) {
  // Bounded: a missing port must not hang the report.
  for (int i = 0; i < 100000 && !(x86::inb(com1 + 5) & transmitter_empty); ++i) x86::pause();
  x86::outb(static_cast<uint8_t>(c), com1);
}
}  // namespace

void serial_setup() {
  x86::outb(0x00, com1 + 1);  // no interrupts
  x86::outb(0x80, com1 + 3);  // divisor latch
  x86::outb(0x01, com1 + 0);  // 115200 baud
  x86::outb(0x00, com1 + 1);
  x86::outb(0x03, com1 + 3);  // 8 bits, no parity, 1 stop bit
  x86::outb(0x07, com1 + 2);  // FIFOs on and cleared
  x86::outb(0x03, com1 + 4);  // DTR, RTS
}

void serial_write(const char* text) {
  for (; *text; ++text) {
    if (*text == '\n') put('\r');
    put(*text);
  }
}

}  // namespace kernel_proper
