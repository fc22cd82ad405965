#include "format_sink.h"

#include <boot/setup/format.h>

namespace boot {

int setup_sprintf(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = setup_format(buffer, format, args);
  va_end(args);
  return length;
}

// Printed as it is formatted: a buffer for the text would take the stack
// that the BIOS calls below need.
int setup_printf(const char* format, ...) {
  format_sink out{nullptr, setup_printf_length_limit};
  va_list args;
  va_start(args, format);
  format_into(out, format, args);
  va_end(args);
  return static_cast<int>(out.length);
}

}  // namespace boot
