#include <boot/efi/format.h>
#include <boot/efi/utf16.h>
#include <boot/string.h>

namespace boot {

namespace {

// Writes stop at the buffer's end; the position counts on regardless.
struct output {
  char* buffer;
  u32 size;
  u32 pos;

  void put(u8 byte) {
    if (pos < size) buffer[pos] = static_cast<char>(byte);
    ++pos;
  }
  void repeat(u8 byte, s32 count) {
    for (s32 i = 0; i < count; ++i) put(byte);
  }
  // A multi-byte sequence goes in whole or, if it would reach the last byte,
  // as one 0 byte.
  void put_sequence(const u8* bytes, u32 n) {
    if (pos + n < size) {
      for (u32 i = 0; i < n; ++i) buffer[pos + i] = static_cast<char>(bytes[i]);
    } else if (pos < size) {
      buffer[pos] = 0;
    }
    pos += n;
  }
};

struct directive {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  s32 width = 0;
  s32 precision = -1;
  int length = 0;  // -2 hh, -1 h, 0 none, 1 l, 2 ll
};

// A field width or precision: decimal digits, or "*" and the next int
// argument. Nothing there: 0.
s32 read_format_number(const char** cursor, va_list* args) {
  const char* p = *cursor;
  if (*p == '*') {
    *cursor = p + 1;
    return va_arg(*args, int);
  }
  u32 value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10 + static_cast<u32>(*p++ - '0');
  *cursor = p;
  return static_cast<s32>(value);
}

// (x * 3277) >> 15 is x / 10 for every x below 10000.
void emit_four_digits(char* end, u32 value) {
  for (int i = 0; i < 4; ++i) {
    u32 quotient = (value * 3277) >> 15;
    *--end = static_cast<char>('0' + (value - quotient * 10));
    value = quotient;
  }
}

u32 emit_low_four_digits(char* end, u32 value) {
  u32 carry = value / 10000;
  emit_four_digits(end, value - carry * 10000);
  return carry;
}

// 64-bit decimal by base-10000 groups of the four 16-bit pieces, so no 64-bit
// division is needed: the coefficients are the base-10000 digits of 2^16,
// 2^32 and 2^48. Returns the number of digits written before end.
u32 decimal_digits(char* end, u64 value) {
  u32 d0 = static_cast<u32>(value) & 0xFFFF;
  u32 d1 = static_cast<u32>(value) >> 16;
  u32 d2 = static_cast<u32>(value >> 32) & 0xFFFF;
  u32 d3 = static_cast<u32>(value >> 48);
  u32 carry = emit_low_four_digits(end, d0 + 5536 * d1 + 7296 * d2 + 656 * d3);
  carry = emit_low_four_digits(end - 4, carry + 6 * d1 + 9496 * d2 + 7671 * d3);
  carry = emit_low_four_digits(end - 8, carry + 42 * d2 + 4749 * d3);
  carry = emit_low_four_digits(end - 12, carry + 281 * d3);
  emit_four_digits(end - 16, carry);
  u32 count = 20;
  while (count > 0 && end[-static_cast<s32>(count)] == '0') --count;
  return count;
}

u32 power_of_two_digits(char* end, u64 value, u32 bits, bool lower_case) {
  static const char digits[] = "0123456789ABCDEF";
  u32 count = 0;
  u32 mask = (1u << bits) - 1;
  while (value != 0) {
    char c = digits[static_cast<u32>(value) & mask];
    if (lower_case) c = static_cast<char>(c | 0x20);
    *--end = c;
    ++count;
    value >>= bits;
  }
  return count;
}

void format_number(output& out, directive& d, char conversion, va_list* args) {
  bool is_signed = conversion == 'd' || conversion == 'i';
  u64 value;
  if (conversion == 'p') {
    value = reinterpret_cast<uintptr_t>(va_arg(*args, void*));
  } else if (d.length == 2) {
    value = va_arg(*args, u64);
  } else {
    u32 raw = va_arg(*args, u32);
    if (d.length == -1) raw = is_signed ? static_cast<u32>(static_cast<s16>(raw)) : (raw & 0xFFFF);
    if (d.length == -2) raw = is_signed ? static_cast<u32>(static_cast<s8>(raw)) : (raw & 0xFF);
    value = is_signed ? static_cast<u64>(static_cast<s64>(static_cast<s32>(raw))) : raw;
  }

  char sign = 0;
  if (is_signed) {
    if (static_cast<s64>(value) < 0) {
      value = 0 - value;
      sign = '-';
    } else if (d.plus) {
      sign = '+';
    } else if (d.space) {
      sign = ' ';
    }
  }
  s32 width = d.width;
  if (sign) --width;

  char area[24];
  char* end = area + sizeof(area);
  u32 count;
  switch (conversion) {
    case 'o': count = power_of_two_digits(end, value, 3, false); break;
    case 'x':
    case 'p': count = power_of_two_digits(end, value, 4, true); break;
    case 'X': count = power_of_two_digits(end, value, 4, false); break;
    default: count = decimal_digits(end, value); break;
  }
  s32 digits = static_cast<s32>(count);

  s32 precision = d.precision;
  if (precision < 0) precision = conversion == 'p' ? 8 : 1;
  if (precision < digits) precision = digits;

  bool prefix = false;
  if (d.alternate) {
    if (conversion == 'o') {
      if (digits == precision) ++precision;
    } else if (conversion == 'x' || conversion == 'X' || conversion == 'p') {
      if (precision > 0) {
        prefix = true;
        width -= 2;
      }
    }
  }
  if (d.zero && precision < width) precision = width;

  if (!d.left) out.repeat(' ', width - precision);
  if (sign) out.put(static_cast<u8>(sign));
  if (prefix) {
    out.put('0');
    out.put(conversion == 'X' ? 'X' : 'x');
  }
  out.repeat('0', precision - digits);
  for (const char* p = end - count; p < end; ++p) out.put(static_cast<u8>(*p));
  if (d.left) out.repeat(' ', width - precision);
}

// One character of a UTF-16 string: its code point, its units and its UTF-8
// length. Unpaired surrogates stand for U+FFFD.
struct utf16_char {
  u32 code;
  u32 units;
  u32 bytes;
};

utf16_char read_utf16(const char16_t* s) {
  u32 unit = utf16_unit_at(s, 0);
  if (unit < 0x80) return {unit, 1, 1};
  if (unit < 0x800) return {unit, 1, 2};
  if (is_high_surrogate(unit) && is_low_surrogate(utf16_unit_at(s, 1))) {
    return {0x10000 + ((unit - 0xD800) << 10) + (utf16_unit_at(s, 1) - 0xDC00), 2, 4};
  }
  if (is_high_surrogate(unit) || is_low_surrogate(unit)) return {0xFFFD, 1, 3};
  return {unit, 1, 3};
}

// UTF-8 bytes of s up to limit, never splitting a character. A high surrogate
// needs more than three bytes of room to be taken at all. At the limit no
// further unit is read, as text need not be terminated after it.
u32 measure_utf16(const char16_t* s, u32 limit) {
  u32 total = 0;
  while (total != limit && utf16_unit_at(s, 0) != 0) {
    if (is_high_surrogate(utf16_unit_at(s, 0)) && limit - total <= 3) break;
    utf16_char c = read_utf16(s);
    if (c.bytes > limit - total) break;
    total += c.bytes;
    s += c.units;
  }
  return total;
}

void put_utf16(output& out, const char16_t* s, u32 length) {
  u32 done = 0;
  while (done < length) {
    utf16_char c = read_utf16(s);
    s += c.units;
    done += c.bytes;
    if (c.bytes == 1) {
      out.put(static_cast<u8>(c.code));
      continue;
    }
    u8 seq[4];
    u32 code = c.code;
    for (u32 i = c.bytes - 1; i > 0; --i) {
      seq[i] = static_cast<u8>(0x80 | (code & 0x3F));
      code >>= 6;
    }
    static const u8 lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    seq[0] = static_cast<u8>(lead[c.bytes] | code);
    out.put_sequence(seq, c.bytes);
  }
}

void format_string(output& out, const directive& d, char conversion, va_list* args) {
  bool utf16 = d.length == 1;
  const char* narrow = nullptr;
  const char16_t* wide = nullptr;
  char16_t wide_char[2] = {0, 0};
  s32 precision = d.precision;

  if (conversion == 'c') {
    int value = va_arg(*args, int);
    if (!utf16) {
      if (!d.left) out.repeat(' ', d.width - 1);
      out.put(static_cast<u8>(value));
      if (d.left) out.repeat(' ', d.width - 1);
      return;
    }
    wide_char[0] = static_cast<char16_t>(value);
    wide = wide_char;
    precision = -1;
  } else if (utf16) {
    wide = va_arg(*args, const char16_t*);
  } else {
    narrow = va_arg(*args, const char*);
  }

  if (narrow == nullptr && wide == nullptr) {
    narrow = (precision < 0 || precision >= 6) ? "(null)" : "";
    utf16 = false;
  }
  u32 length = utf16 ? measure_utf16(wide, precision < 0 ? 0x7FFFFFFF : static_cast<u32>(precision))
                     : static_cast<u32>(strnlen(narrow, precision < 0 ? ~size_t{0} : static_cast<size_t>(precision)));
  s32 pad = d.width - static_cast<s32>(length);

  if (!d.left) out.repeat(' ', pad);
  if (utf16) {
    put_utf16(out, wide, length);
  } else {
    for (u32 i = 0; i < length; ++i) out.put(static_cast<u8>(narrow[i]));
  }
  if (d.left) out.repeat(' ', pad);
}

}  // namespace

s32 format_text_va(char* buffer, u32 size, const char* format, va_list args) {
  output out{buffer, size, 0};
  va_list ap;
  va_copy(ap, args);
  const char* p = format;
  while (*p != 0) {
    if (*p != '%') {
      out.put(static_cast<u8>(*p++));
      continue;
    }
    ++p;
    if (*p == '%') {
      out.put('%');
      ++p;
      continue;
    }
    directive d;
    for (;; ++p) {
      if (*p == '-') d.left = true;
      else if (*p == '+') d.plus = true;
      else if (*p == ' ') d.space = true;
      else if (*p == '#') d.alternate = true;
      else if (*p == '0') d.zero = true;
      else break;
    }
    d.width = read_format_number(&p, &ap);
    if (d.width < 0) {
      d.left = true;
      d.width = static_cast<s32>(0 - static_cast<u32>(d.width));
    }
    if (*p == '.') {
      ++p;
      d.precision = read_format_number(&p, &ap);
      if (d.precision < 0) d.precision = -1;
    }
    if (d.left || d.precision >= 0) d.zero = false;
    if (*p == 'h') {
      d.length = -1;
      if (*++p == 'h') {
        d.length = -2;
        ++p;
      }
    } else if (*p == 'l') {
      d.length = 1;
      if (*++p == 'l') {
        d.length = 2;
        ++p;
      }
    }
    char conversion = *p;
    if (conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 'o' || conversion == 'x' ||
        conversion == 'X' || conversion == 'p') {
      format_number(out, d, conversion, &ap);
    } else if (conversion == 'c' || conversion == 's') {
      if (d.length != 1) d.length = 0;
      format_string(out, d, conversion, &ap);
    } else {
      break;
    }
    ++p;
  }
  va_end(ap);
  if (size != 0) buffer[out.pos < size - 1 ? out.pos : size - 1] = 0;
  return static_cast<s32>(out.pos);
}

s32 format_text(char* buffer, u32 size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  s32 length = format_text_va(buffer, size, format, args);
  va_end(args);
  return length;
}

}  // namespace boot
