// CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320), as zlib computes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tools {

uint32_t crc32(const uint8_t* data, size_t length);

}  // namespace tools
