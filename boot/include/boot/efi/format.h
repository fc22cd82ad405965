// The stub's bounded formatter: the printf family's integer, character and
// string conversions, %p, and UTF-16 strings converted to UTF-8 with %ls/%lc.
//
// Any other conversion ends the output there. The result is the length the
// whole output would have; the buffer, when size is not 0, always ends in NUL.
// A UTF-8 sequence that would reach the buffer's last byte is replaced by one
// 0 byte, so a cut never leaves half a character.
#pragma once

#include <boot/types.h>
#include <stdarg.h>

namespace boot {

s32 format_text_va(char* buffer, u32 size, const char* format, va_list args);
s32 format_text(char* buffer, u32 size, const char* format, ...);

}  // namespace boot
