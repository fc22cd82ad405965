#include <orvik/export.h>
#include <orvik/printk.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "kernel/log.h"

extern "C" int _printk(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list measure;
  va_copy(measure, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    va_end(arguments);
    return 0;
  }
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  va_end(arguments);
  text.pop_back();
  host::log_append(text);
  return length;
}
EXPORT_SYMBOL(_printk);
