#include "format_sink.h"

#include <boot/setup/console.h>
#include <boot/setup/format.h>

namespace boot {

int setup_sprintf(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = setup_format(buffer, format, args);
  va_end(args);
  return length;
}

int setup_printf(const char* format, ...) {
  char buffer[setup_printf_buffer_size];
  format_sink out{buffer, setup_printf_buffer_size};
  va_list args;
  va_start(args, format);
  format_into(out, format, args);
  va_end(args);
  out.finish();
  setup_print(buffer);
  return static_cast<int>(out.length);
}

}  // namespace boot
