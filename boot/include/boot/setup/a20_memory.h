// The two dwords a20_probe compares, behind a link-time seam: the image
// reads and writes real memory as segment:offset, host tests a model of the
// low megabyte's alias that follows its A20 line.
#pragma once

#include <boot/types.h>

#if defined(BOOT_HOSTED)
#include <map>
#endif

namespace boot {

u32 a20_memory_read(u16 segment, u16 offset);
void a20_memory_write(u16 segment, u16 offset, u32 value);

#if defined(BOOT_HOSTED)
// Linear address = segment * 16 + offset, bit 20 dropped while the line is
// off. Dwords never written read as 0.
struct a20_memory_model {
  bool line_on = false;
  std::map<u32, u32> dwords;
};

extern a20_memory_model a20_memory;
#endif

}  // namespace boot
