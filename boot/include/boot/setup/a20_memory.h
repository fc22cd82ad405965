// The two dwords a20_probe compares, behind a link-time seam: the image
// reads and writes real memory as segment:offset, host tests a model of the
// low megabyte's alias that follows its A20 line.
#pragma once

#include <boot/types.h>

#if defined(BOOT_HOSTED)
#include <vector>
#endif

namespace boot {

u32 a20_memory_read(u16 segment, u16 offset);
void a20_memory_write(u16 segment, u16 offset, u32 value);

#if defined(BOOT_HOSTED)
// The first megabyte and the 64 KiB above it, in dwords: linear address =
// segment * 16 + offset, bit 20 dropped while the line is off.
struct a20_memory_model {
  bool line_on = false;
  std::vector<u32> dwords = std::vector<u32>(0x110000 / 4);
  u32& at(u32 linear) { return dwords[linear / 4]; }
};

extern a20_memory_model a20_memory;
#endif

}  // namespace boot
