// Version checksums of exported symbols.
//
// A symbol's checksum is the CRC-32 of its name and of the compiler's spelling
// of its type, so a module built against another declaration of a service is
// refused at load instead of calling it with the wrong arguments.
#pragma once

#include <stdint.h>

constexpr uint32_t orvik_crc32_update(uint32_t crc, const char* text) {
  for (; *text != '\0'; ++text) {
    crc ^= static_cast<uint8_t>(*text);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return crc;
}

// __PRETTY_FUNCTION__ names T; that is the part of the text that matters.
template <typename T>
constexpr uint32_t orvik_type_crc(uint32_t crc) {
  return orvik_crc32_update(crc, __PRETTY_FUNCTION__);
}

template <typename T>
constexpr uint32_t orvik_symbol_crc(const char* name) {
  return ~orvik_type_crc<T>(orvik_crc32_update(0xffffffffu, name));
}
