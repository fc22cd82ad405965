#include <boot/efi/console.h>
#include <boot/efi/format.h>
#include <stdarg.h>

namespace boot {

s32 stub_message_level = 7;

namespace {

constexpr char level_mark = 0x01;
constexpr u32 message_size = 256;

}  // namespace

s32 stub_log(const char* format, ...) {
  s32 level = -1;
  bool marked = false;
  if (format[0] == level_mark) {
    if (format[1] >= '0' && format[1] <= '7') {
      level = format[1] - '0';
      marked = true;
    } else if (format[1] == 'c') {
      marked = true;
    }
  }
  if (level >= 0 && level >= stub_message_level) return 0;
  if (level >= 0) console_write_utf8("EFI stub: ");
  const char* text = marked ? format + 2 : format;

  char message[message_size];
  va_list args;
  va_start(args, format);
  s32 length = format_text_va(message, message_size, text, args);
  va_end(args);
  console_write_utf8(message);
  if (length > static_cast<s32>(message_size - 1)) {
    console_write_utf8("[Message truncated]\n");
    return -1;
  }
  return length;
}

}  // namespace boot
