/*
 * Models the memory behind the A20 probe, with line_on deciding whether address bit 20 counts.
 */
#include <boot/setup/a20_memory.h>

namespace boot {

a20_memory_model a20_memory;

namespace {

constexpr u32 a20_bit = 0x100000;

u32 linear(u16 segment, u16 offset) {
  u32 address = u32{segment} * 16 + offset;
  // FFFF:0210 is 0xFFFF0 + 0x210 = 0x100200; with the line off it becomes 0x200, the same cell as
  // 0000:0200.
  return a20_memory.line_on ? address : address & ~a20_bit;
}

}  // namespace

u32 a20_memory_read(u16 segment, u16 offset) { return a20_memory.at(linear(segment, offset)); }

void a20_memory_write(u16 segment, u16 offset, u32 value) { a20_memory.at(linear(segment, offset)) = value; }

}  // namespace boot
