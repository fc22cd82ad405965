// The 16-bit stage's text formatter: a printf family over 32-bit numbers
// (h cuts to 16 bits; l and L change nothing), no floating point.
#pragma once

#include <stdarg.h>

#include <boot/types.h>

namespace boot {

inline constexpr u32 setup_printf_length_limit = 1023;

// Formats into buffer with no bound, writes the terminator and returns the
// number of characters before it.
int setup_format(char* buffer, const char* format, va_list args);
int setup_sprintf(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats and prints through setup_print_char; returns the formatted length.
// A longer text is printed cut to setup_printf_length_limit bytes.
int setup_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace boot
