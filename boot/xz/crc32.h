// CRC-32 (the IEEE polynomial, reflected) over the stream's headers, index
// and decoded data.
#pragma once

#include <boot/types.h>

namespace boot::xz {

// Filled by crc32_init; zero until then.
extern u32 crc32_table[256];

// crc is the value of the bytes before, 0 at the start.
u32 crc32(const u8* p, size_t n, u32 crc = 0);

}  // namespace boot::xz
