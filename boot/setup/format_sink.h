// Where the formatter writes: a buffer of capacity bytes, terminator
// included. Characters beyond it are counted but not stored.
#pragma once

#include <stdarg.h>

#include <boot/types.h>

namespace boot {

struct format_sink {
  static constexpr u32 unbounded = 0xFFFFFFFF;

  char* buffer;
  u32 capacity;
  u32 length = 0;

  void put(char c) {
    if (length < capacity - 1) buffer[length] = c;
    ++length;
  }
  void finish() { buffer[length < capacity - 1 ? length : capacity - 1] = 0; }
};

void format_into(format_sink& out, const char* format, va_list args);

}  // namespace boot
