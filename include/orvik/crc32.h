// CRC-32 and bit reversal.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

// Reflected CRC-32 (polynomial 0xedb88320) from `seed`, no final complement.
uint32_t crc32_le(uint32_t seed, const unsigned char* data, size_t length);

extern const uint8_t byte_rev_table[256];

}  // extern "C"

static inline uint8_t bitrev8(uint8_t byte) { return byte_rev_table[byte]; }
static inline uint16_t bitrev16(uint16_t x) { return (uint16_t)(bitrev8(x & 0xff) << 8 | bitrev8(x >> 8)); }
static inline uint32_t bitrev32(uint32_t x) { return (uint32_t)bitrev16(x & 0xffff) << 16 | bitrev16(x >> 16); }
