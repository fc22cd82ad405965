// The 16-bit stage's text formatter: a printf family over 32-bit numbers
// (h cuts to 16 bits; l and L change nothing), no floating point.
#pragma once

#include <stdarg.h>

#include <boot/types.h>

namespace boot {

inline constexpr u32 setup_printf_buffer_size = 1024;

// Formats into buffer with no bound, writes the terminator and returns the
// number of characters before it.
int setup_format(char* buffer, const char* format, va_list args);
int setup_sprintf(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a 1024-byte stack buffer and prints it; returns the formatted
// length. A text that would not fit is printed cut to 1023 bytes.
int setup_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace boot
