// Four-character tags ("HdrS", "BtEx", "EL32") as the little-endian u32 that
// holds them, so a tag compares as one word.
#pragma once

#include <boot/types.h>

namespace boot {

constexpr u32 fourcc(const char (&tag)[5]) {
  return static_cast<u32>(static_cast<u8>(tag[0])) |
         static_cast<u32>(static_cast<u8>(tag[1])) << 8 |
         static_cast<u32>(static_cast<u8>(tag[2])) << 16 |
         static_cast<u32>(static_cast<u8>(tag[3])) << 24;
}

}  // namespace boot
