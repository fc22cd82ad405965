/*
 * Turns text into unsigned 64-bit numbers. Every parser settles the base first, then takes digits
 * until one is not below that base. parse_unsigned and parse_size accept trailing text and report
 * where they stopped, while parse_u64_exact demands that the whole string be a number and reports
 * overflow.
 */
#include <boot/number.h>

namespace boot {

namespace {

// Never below any u32 base, so one comparison ends the digit loops on foreign characters and on
// digits too large for the base.
constexpr u32 not_a_digit = ~u32{0};

u32 digit_value(char c) {
  u8 b = static_cast<u8>(c);
  if (b >= '0' && b <= '9') return b - '0';
  u8 lower = b | 0x20;
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return not_a_digit;
}

bool is_x(char c) { return (static_cast<u8>(c) | 0x20) == 'x'; }

// Settles base 0 and steps over a "0x" that belongs to the number.
u32 settle_base(const char*& text, u32 base) {
  if (base == 0) {
    if (text[0] != '0') return 10;
    // "0x1f" becomes base 16 at "1f". In "0xg" no hex digit follows, so base 8 reads the 0 and
    // stops at the x.
    if (is_x(text[1]) && digit_value(text[2]) < 16) {
      text += 2;
      return 16;
    }
    return 8;
  }
  if (base == 16 && text[0] == '0' && is_x(text[1])) text += 2;
  return base;
}

u32 suffix_shift(char c) {
  switch (static_cast<u8>(c) | 0x20) {
    case 'k': return 10;
    case 'm': return 20;
    case 'g': return 30;
    case 't': return 40;
    case 'p': return 50;
    case 'e': return 60;
    default: return 0;
  }
}

}  // namespace

u64 parse_unsigned(const char* text, char** end, u32 base) {
  base = settle_base(text, base);
  u64 value = 0;
  // Wraps modulo 2^64 without a sign to the caller.
  for (u32 digit; (digit = digit_value(*text)) < base; ++text) value = value * base + digit;
  if (end != nullptr) *end = const_cast<char*>(text);
  return value;
}

u64 parse_size(const char* text, char** end) {
  char* after;
  u64 value = parse_unsigned(text, &after, 0);
  // "4k" gives 4 << 10 = 4096. In "0x1e" the e is already taken as a digit, so it is no suffix.
  if (u32 shift = suffix_shift(*after)) {
    value <<= shift;
    ++after;
  }
  if (end != nullptr) *end = after;
  return value;
}

s32 parse_u64_exact(const char* text, u32 base, u64* value) {
  if (*text == '+') ++text;
  base = settle_base(text, base);
  u64 result = 0;
  u32 digits = 0;
  bool overflow = false;
  for (u32 digit; (digit = digit_value(*text)) < base; ++text, ++digits) {
    // Exact for every base, so the wrapped value never passes as a result.
    overflow |= __builtin_mul_overflow(result, u64{base}, &result);
    overflow |= __builtin_add_overflow(result, u64{digit}, &result);
  }
  // Overflow wins over trailing junk, and *value stays untouched on every failure.
  if (overflow) return number_out_of_range;
  if (digits == 0) return number_invalid;
  if (*text == '\n') ++text;
  if (*text != 0) return number_invalid;
  *value = result;
  return 0;
}

}  // namespace boot
