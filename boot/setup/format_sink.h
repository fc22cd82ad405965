// Where the formatter writes: into a buffer, or, without one, straight to
// the console; at most limit characters either way. Characters beyond the limit
// are counted but not written. On the console the text ends at its first NUL,
// as a formatted string's would.
#pragma once

#include <stdarg.h>

#include <boot/setup/console.h>
#include <boot/types.h>

namespace boot {

struct format_sink {
  static constexpr u32 unbounded = 0xFFFFFFFF;

  char* buffer;
  u32 limit;
  u32 length = 0;

  void put(char c) {
    if (length < limit) {
      if (buffer) {
        buffer[length] = c;
      } else if (c == 0) {
        limit = length;
      } else {
        setup_print_char(static_cast<u8>(c));
      }
    }
    ++length;
  }
  void finish() {
    if (buffer) buffer[length < limit ? length : limit] = 0;
  }
};

void format_into(format_sink& out, const char* format, va_list args);

}  // namespace boot
