/*
 * Formats printf-style text into a format_sink, so the same code serves buffers and the console.
 * For each conversion format_into() gathers flags, width, precision and length, then emits
 * characters and strings itself and hands numbers to setup_format_number(). Arguments are taken in
 * the order the format names them, so a star's value is read before the value it applies to.
 */
#include "format_sink.h"

#include <boot/setup/format.h>
#include <boot/string.h>

namespace boot {

namespace {

enum format_flag : u32 {
  zero_fill = 1,
  signed_number = 2,
  always_sign = 4,
  space_sign = 8,
  left_justify = 16,
  lower_case = 32,
  alternate_form = 64,
};

constexpr char digit_table[] = "0123456789ABCDEF";
// Setting this bit turns 'A' (0x41) into 'a' (0x61) and leaves '0' to '9' alone, which already
// have it.
constexpr char lower_case_bit = 0x20;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int read_decimal(const char** format) {
  int value = 0;
  while (is_digit(**format)) value = value * 10 + (*(*format)++ - '0');
  return value;
}

void setup_format_number(format_sink& out, u32 value, u32 base, int width, int precision, u32 flags) {
  char locase = (flags & lower_case) ? lower_case_bit : 0;
  char sign = 0;
  if (flags & signed_number) {
    if (static_cast<s32>(value) < 0) {
      sign = '-';
      // Unsigned negation also holds for the lowest value: 0x80000000 stays itself and prints as
      // 2147483648 after the sign.
      value = 0 - value;
    } else if (flags & always_sign) {
      sign = '+';
    } else if (flags & space_sign) {
      sign = ' ';
    }
  }
  if (sign) --width;
  bool prefix = (flags & alternate_form) && (base == 16 || base == 8);
  if (prefix) width -= base == 16 ? 2 : 1;

  char digits[11];  // a u32 in octal
  int count = 0;
  // Digits come out lowest first and are printed backwards below; testing at the end gives zero
  // its one digit.
  do {
    digits[count++] = static_cast<char>(digit_table[value % base] | locase);
    value /= base;
  } while (value != 0);

  // From here precision is the number of digits to print and width only the padding left: -42 with
  // %05d has 5 - 1 - 2 = 2, which prints as -0042.
  if (precision < count) precision = count;
  width -= precision;
  bool left = flags & left_justify;
  bool zeros = (flags & zero_fill) && !left;
  if (!zeros && !left) {
    while (width-- > 0) out.put(' ');
  }
  // Sign and prefix go after space padding but before zero padding; zeros ahead of them would give
  // 00-42.
  if (sign) out.put(sign);
  if (prefix) {
    out.put('0');
    if (base == 16) out.put(static_cast<char>('X' | locase));
  }
  if (!left) {
    while (width-- > 0) out.put(zeros ? '0' : ' ');
  }
  while (count < precision--) out.put('0');
  while (count-- > 0) out.put(digits[count]);
  while (width-- > 0) out.put(' ');
}

}  // namespace

void format_into(format_sink& out, const char* format, va_list args) {
  for (; *format; ++format) {
    if (*format != '%') {
      out.put(*format);
      continue;
    }

    u32 flags = 0;
    // The first step moves past the percent sign; the loop stops on the first character that is no
    // flag.
    for (bool more = true; more;) {
      switch (*++format) {
        case '-': flags |= left_justify; break;
        case '+': flags |= always_sign; break;
        case ' ': flags |= space_sign; break;
        case '#': flags |= alternate_form; break;
        case '0': flags |= zero_fill; break;
        default: more = false; break;
      }
    }

    int width = -1;
    if (is_digit(*format)) {
      width = read_decimal(&format);
    } else if (*format == '*') {
      ++format;
      width = va_arg(args, int);
      if (width < 0) {
        width = -width;
        flags |= left_justify;
      }
    }

    int precision = -1;
    if (*format == '.') {
      ++format;
      if (is_digit(*format)) {
        precision = read_decimal(&format);
      } else if (*format == '*') {
        ++format;
        precision = va_arg(args, int);
      }
      if (precision < 0) precision = 0;
    }

    char length = 0;
    if (*format == 'h' || *format == 'l' || *format == 'L') length = *format++;

    u32 base = 10;
    switch (*format) {
      case 'c': {
        // Decrementing first leaves one column for the character itself: width 3 gives two spaces.
        if (!(flags & left_justify)) {
          while (--width > 0) out.put(' ');
        }
        out.put(static_cast<char>(va_arg(args, int)));
        while (--width > 0) out.put(' ');
        continue;
      }
      case 's': {
        const char* text = va_arg(args, const char*);
        // A precision of -1 becomes the largest size_t, so the whole string counts.
        int size = static_cast<int>(strnlen(text, static_cast<size_t>(precision)));
        if (!(flags & left_justify)) {
          while (size < width--) out.put(' ');
        }
        for (int i = 0; i < size; ++i) out.put(text[i]);
        while (size < width--) out.put(' ');
        continue;
      }
      case 'p':
        if (width == -1) {
          width = 8;
          flags |= zero_fill;
        }
        setup_format_number(out, static_cast<u32>(reinterpret_cast<uintptr_t>(va_arg(args, void*))), 16, width,
                            precision, flags);
        continue;
      case 'n':
        *va_arg(args, int*) = static_cast<int>(out.length);
        continue;
      case '%':
        out.put('%');
        continue;
      case 'o':
        base = 8;
        break;
      case 'x':
        flags |= lower_case;
        base = 16;
        break;
      case 'X':
        base = 16;
        break;
      case 'd':
      case 'i':
        flags |= signed_number;
        break;
      case 'u':
        break;
      default:
        out.put('%');
        // The format ended after the percent sign; going on would step past its terminator.
        if (*format == 0) return;
        out.put(*format);
        continue;
    }

    u32 value = va_arg(args, u32);
    // 0xFFFF becomes -1 with %hd and 65535 with %hu.
    if (length == 'h') value = (flags & signed_number) ? static_cast<u32>(s32{static_cast<s16>(value)}) : u32{static_cast<u16>(value)};
    setup_format_number(out, value, base, width, precision, flags);
  }
}

int setup_format(char* buffer, const char* format, va_list args) {
  format_sink out{buffer, format_sink::unbounded};
  format_into(out, format, args);
  out.finish();
  return static_cast<int>(out.length);
}

}  // namespace boot
