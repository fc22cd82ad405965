#include "crc32.h"

#include <boot/xz.h>

namespace boot::xz {

u32 crc32_table[256];

void crc32_init() {
  for (u32 i = 0; i < 256; ++i) {
    u32 r = i;
    for (int k = 0; k < 8; ++k) r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1)));
    crc32_table[i] = r;
  }
}

u32 crc32(const u8* p, size_t n, u32 crc) {
  crc = ~crc;
  for (const u8* end = p + n; p != end; ++p) crc = crc32_table[(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace boot::xz
