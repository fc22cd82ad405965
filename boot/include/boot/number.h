// Number parsing on command-line text. Digits are '0'-'9', 'a'-'f', 'A'-'F';
// base 0 asks for detection: "0x" plus a hexadecimal digit means 16, another
// leading '0' means 8, anything else 10.
#pragma once

#include <boot/types.h>

namespace boot {

inline constexpr s32 number_invalid = -22;
inline constexpr s32 number_out_of_range = -34;

// Leading digits of base; end (when not null) receives the first byte not
// consumed. No overflow check: the value wraps modulo 2^64. Base 16 steps over
// a "0x" prefix whatever follows it.
u64 parse_unsigned(const char* text, char** end, u32 base);

// parse_unsigned with base 0, then an optional suffix K, M, G, T, P or E in
// either case (2^10 .. 2^60); end receives the position after both.
u64 parse_size(const char* text, char** end);

// The whole text as one number, with an optional leading '+' and one trailing
// line feed: 0 and *value set, number_invalid when there are no digits or
// other text remains, number_out_of_range on overflow (checked first). *value
// is written only on success.
s32 parse_u64_exact(const char* text, u32 base, u64* value);

}  // namespace boot
