#pragma once

#include <boot/types.h>

namespace boot {

// UEFI text is little-endian UTF-16 that need not be aligned (load options
// may start at an odd address), so a unit is read byte by byte.
inline u16 utf16_unit_at(const void* text, u32 index) {
  const u8* bytes = static_cast<const u8*>(text) + 2 * index;
  return static_cast<u16>(bytes[0] | bytes[1] << 8);
}

constexpr bool is_high_surrogate(u32 unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(u32 unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace boot
