/*
 * Checks format_text against tables of calls, each with the text and the length it must give. fmt
 * binds a format and its arguments into a function of buffer and size, so check_cases can run it
 * with ample room and OutputBoundedByTheBuffer with very little. Buffers are filled with 0x7E
 * first, which tells a written terminator from a byte that was there before. The pointer cases
 * expect eight hex digits, so they are meant for 32-bit pointers.
 */
#include <boot/efi/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace boot {
namespace {

using formatter = std::function<s32(char*, u32)>;

template <typename... Args>
formatter fmt(const char* format, Args... args) {
  // The capture copies the arguments because the call happens later. For strings it copies only
  // the pointer, so the text must outlive the case; literals and static arrays do.
  return [=](char* buffer, u32 size) { return format_text(buffer, size, format, args...); };
}

struct format_case {
  const char* label;
  formatter run;
  std::string expected;  // also the expected length
};

// Builds the string byte by byte so that it can hold zeros and values above 0x7F, as in UTF-8
// sequences.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// Larger than each expected text plus its terminator, so check_cases never sees a cut output.
constexpr u32 big = 128;

void check_cases(const std::vector<format_case>& cases) {
  for (const auto& c : cases) {
    char buffer[big];
    std::memset(buffer, 0x7E, sizeof(buffer));
    s32 length = c.run(buffer, big);
    EXPECT_EQ(length, static_cast<s32>(c.expected.size())) << c.label;
    // Compares by length and not as a C string, because one %c case stores a zero byte in the
    // middle.
    EXPECT_EQ(std::string(buffer, c.expected.size()), c.expected) << c.label;
    EXPECT_EQ(buffer[c.expected.size()], 0) << c.label;
  }
}

// Typed nulls make fmt pass a pointer to text instead of deducing nullptr_t.
const char16_t* const no_utf16 = nullptr;
const char* const no_text = nullptr;

// A precision turns zero padding off: "%05.3d" of 42 makes three digits, 042, and then pads with
// spaces to five. A minus flag does the same, and a sign counts in the width, so -42 in "%05d" has
// one zero. Length modifiers cut the argument before it is printed: 0x1FF as %hhd keeps 0xFF,
// which is -1, and 0x12345 as %hu keeps 0x2345, which is 9029.
TEST(FormatText, SignedAndUnsignedDecimal) {
  check_cases({
      {"%d", fmt("%d", 42), "42"},
      {"%5d", fmt("%5d", 42), "   42"},
      {"%-5d", fmt("%-5d", 42), "42   "},
      {"%05d negative", fmt("%05d", -42), "-0042"},
      {"%+d", fmt("%+d", 5), "+5"},
      {"% d", fmt("% d", 5), " 5"},
      {"% 05d", fmt("% 05d", 42), " 0042"},
      {"%-05d", fmt("%-05d", 42), "42   "},
      {"%05.3d", fmt("%05.3d", 42), "  042"},
      {"%+05d", fmt("%+05d", 3), "+0003"},
      {"%.0d of 0", fmt("%.0d", 0), ""},
      {"%d of 0", fmt("%d", 0), "0"},
      {"%#d ignores the alternate form", fmt("%#d", 7), "7"},
      {"%i", fmt("%i", -7), "-7"},
      {"%u of 0x80000000", fmt("%u", 0x80000000u), "2147483648"},
      {"%d of 0x80000000", fmt("%d", 0x80000000u), "-2147483648"},
      {"%ld", fmt("%ld", -1L), "-1"},
      {"%llu of 2^64-1", fmt("%llu", ~0ull), "18446744073709551615"},
      {"%lld of -2^63", fmt("%lld", static_cast<long long>(1ull << 63)), "-9223372036854775808"},
      {"%llu of 10^16 + 1", fmt("%llu", 10000000000000001ull), "10000000000000001"},
      {"%llu of 2^32", fmt("%llu", 1ull << 32), "4294967296"},
      {"%llu of 2^48 - 1", fmt("%llu", (1ull << 48) - 1), "281474976710655"},
      {"%llu of 9999", fmt("%llu", 9999ull), "9999"},
      {"%llu of 10000", fmt("%llu", 10000ull), "10000"},
      {"%hhd of 0x1FF", fmt("%hhd", 0x1FF), "-1"},
      {"%hhu of 0x1FF", fmt("%hhu", 0x1FF), "255"},
      {"%hd of 0xFFFF", fmt("%hd", 0xFFFF), "-1"},
      {"%hu of 0x12345", fmt("%hu", 0x12345), "9029"},
      {"%hhx of 0x1AB", fmt("%hhx", 0x1AB), "ab"},
  });
}

// The prefix counts in the width: "%#05x" of 255 is two prefix characters and three digits. Zero
// keeps its 0x, yet with precision 0 nothing is printed. In octal the leading zero counts as a
// digit, so "%#.3o" of 8 is 010. Pointers have a default precision of eight digits that an
// explicit one replaces, and %llp must still take a single 32-bit argument, or the %d after it
// would not read 7.
TEST(FormatText, OctalHexAndPointers) {
  check_cases({
      {"%#x of 0", fmt("%#x", 0), "0x0"},
      {"%#.0x of 0", fmt("%#.0x", 0), ""},
      {"%#o of 0", fmt("%#o", 0), "0"},
      {"%#o of 8", fmt("%#o", 8), "010"},
      {"%#.3o of 8", fmt("%#.3o", 8), "010"},
      {"%o", fmt("%o", 8), "10"},
      {"%#05x of 255", fmt("%#05x", 255), "0x0ff"},
      {"%#5x of 255", fmt("%#5x", 255), " 0xff"},
      {"%#X of 255", fmt("%#X", 255), "0XFF"},
      {"%x of -1", fmt("%x", -1), "ffffffff"},
      {"%08lx", fmt("%08lx", 0xBEEFul), "0000beef"},
      {"%llx", fmt("%llx", 0x123456789ABCDEF0ull), "123456789abcdef0"},
      {"%llo of 2^64-1", fmt("%llo", ~0ull), "1777777777777777777777"},
      {"%p", fmt("%p", reinterpret_cast<void*>(0x1234)), "00001234"},
      {"%#p", fmt("%#p", reinterpret_cast<void*>(0x1234)), "0x00001234"},
      {"%10p", fmt("%10p", reinterpret_cast<void*>(0x1234)), "  00001234"},
      {"%.2p", fmt("%.2p", reinterpret_cast<void*>(0x1234)), "1234"},
      {"%llp takes 32 bits", fmt("%llp|%d", reinterpret_cast<void*>(0xABCDEF12), 7), "abcdef12|7"},
  });
}

// A negative width means left alignment in its absolute value, which also cancels the zero flag. A
// negative precision counts as none, while a lone full stop means 0 and so prints nothing for the
// number 0 or for a string.
TEST(FormatText, AsteriskWidthsAndPrecisions) {
  check_cases({
      {"width -5", fmt("%*d", -5, 1), "1    "},
      {"precision -1", fmt("%.*d", -1, 42), "42"},
      {"width -6 beats zero", fmt("%0*d", -6, 42), "42    "},
      {"width and precision", fmt("%*.*d|", 6, 4, 7), "  0007|"},
      {"precision for a string", fmt("%.*s", 2, "abc"), "ab"},
      {"lone full stop", fmt("%.d|%.s|", 0, "abc"), "||"},
  });
}

// The replacement for a null string is six bytes long and appears whole or not at all, so
// precision 5 gives nothing and "%5.1s" gives only padding. A zero %c is stored and counted,
// making three bytes of "a%cb", while a zero %lc is dropped. %lc takes one 16-bit unit: 0x10041 is
// cut to 0x41, and the lone surrogate 0xD800 becomes U+FFFD.
TEST(FormatText, CharactersAndStrings) {
  check_cases({
      {"%s", fmt("%s", "text"), "text"},
      {"%s of null", fmt("%s", no_text), "(null)"},
      {"%.5s of null", fmt("%.5s|", no_text), "|"},
      {"%.6s of null", fmt("%.6s", no_text), "(null)"},
      {"%5.1s of null", fmt("%5.1s", no_text), "     "},
      {"%ls of null", fmt("%ls", no_utf16), "(null)"},
      {"%.3ls of null", fmt("%.3ls|", no_utf16), "|"},
      {"%05s pads with spaces", fmt("%05s", "ab"), "   ab"},
      {"%-4s", fmt("%-4s|", "ab"), "ab  |"},
      {"%.2s", fmt("%.2s", "abc"), "ab"},
      {"%hs ignores h", fmt("%hs %lls", "a", "b"), "a b"},
      {"%c", fmt("%c", 'x'), "x"},
      {"%c of 0 is stored and counted", fmt("a%cb", 0), bytes({'a', 0, 'b'})},
      {"%3c", fmt("%3c", 'x'), "  x"},
      {"%-3c", fmt("%-3c|", 'x'), "x  |"},
      {"%.0c ignores the precision", fmt("%.0c", 'x'), "x"},
      {"%lc of U+20AC", fmt("%lc", 0x20AC), bytes({0xE2, 0x82, 0xAC})},
      {"%lc of U+00E9", fmt("%lc", 0xE9), bytes({0xC3, 0xA9})},
      {"%lc of 0xD800", fmt("%lc", 0xD800), bytes({0xEF, 0xBF, 0xBD})},
      {"%lc of 0", fmt("a%lcb", 0), "ab"},
      {"%lc uses the low 16 bits", fmt("%lc", 0x10041), "A"},
      {"%% and text", fmt("100%% of %s", "it"), "100% of it"},
  });
}

// Width and precision count UTF-8 bytes, and a character is never split: the accents take 1, 2 and
// 3 bytes, so precision 4 stops after three. A high surrogate needs room for four bytes even when
// it turns out unpaired. After the "a", precision 4 leaves three and stops, while precision 5
// leaves four, spends three on U+FFFD and has one left for the "b".
TEST(FormatText, Utf16Strings) {
  static const char16_t accents[] = {u'a', 0x00E9, 0x20AC, 0};
  static const char16_t high_then_b[] = {u'a', 0xD800, u'b', 0};
  static const char16_t low_then_b[] = {0xDC00, u'b', 0};
  static const char16_t pair[] = {0xD83D, 0xDE00, 0};
  static const char16_t two[] = {0x00E9, 0x20AC, 0};
  static const char16_t lone_high_at_end[] = {u'x', 0xDBFF, 0};
  // The pair 0xD83D, 0xDE00 is U+1F600: 0x10000 + (0x3D << 10) + 0x200, four bytes in UTF-8.
  const std::string grin = bytes({0xF0, 0x9F, 0x98, 0x80});
  check_cases({
      {"%ls", fmt("%ls", accents), "a" + bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC})},
      {"%.3ls", fmt("%.3ls", accents), "a" + bytes({0xC3, 0xA9})},
      {"%.4ls", fmt("%.4ls", accents), "a" + bytes({0xC3, 0xA9})},
      {"%.6ls", fmt("%.6ls", accents), "a" + bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC})},
      {"%.4ls stops at a high surrogate", fmt("%.4ls", high_then_b), "a"},
      {"%.5ls takes it unpaired", fmt("%.5ls", high_then_b), "a" + bytes({0xEF, 0xBF, 0xBD}) + "b"},
      {"%.3ls of a lone low surrogate", fmt("%.3ls", low_then_b), bytes({0xEF, 0xBF, 0xBD})},
      {"%ls of a pair", fmt("%ls", pair), grin},
      {"%.3ls of a pair", fmt("%.3ls", pair), ""},
      {"%.4ls of a pair", fmt("%.4ls", pair), grin},
      {"a high surrogate before the end", fmt("%ls", lone_high_at_end), "x" + bytes({0xEF, 0xBF, 0xBD})},
      {"%7ls", fmt("%7ls", two), "  " + bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC})},
      {"%-7ls", fmt("%-7ls", two), bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC}) + "  "},
  });
}

// The type of an unknown conversion's argument is unknown, so the arguments after it cannot be
// found and output stops there. Text before it stays, with a correct length and terminator. "%5%"
// counts as unknown too; only the plain "%%" prints a percent sign.
TEST(FormatText, UnsupportedConversionEndsTheOutput) {
  check_cases({
      {"a%fb", fmt("a%fb", 1.0), "a"},
      {"a%zub", fmt("a%zub", 1u), "a"},
      {"a%", fmt("a%"), "a"},
      {"%5%", fmt("%%x%5%y"), "%x"},
      {"%n", fmt("a%nb", nullptr), "a"},
      {"%L", fmt("a%Ld", 1), "a"},
      {"%q", fmt("a%q", 1), "a"},
      {"after a conversion", fmt("%d%e%d", 1, 2, 3), "1"},
  });
}

// Buffer prefilled so that bytes the formatter must leave alone show.
struct bounded_case {
  const char* label;
  formatter run;
  u32 size;
  // The length of the whole output, even when the buffer cuts it, so it can exceed size.
  s32 length;
  std::string stored;  // the first bytes of the buffer afterwards
};

// Size 0 must leave the buffer alone and still report the full length. In the other cases the last
// byte within size is kept for the terminator, and each stored text goes one byte further to show
// that nothing was written past it.
TEST(FormatText, OutputBoundedByTheBuffer) {
  static const char16_t a_euro[] = {u'a', 0x20AC, 0};
  static const char16_t ab_euro[] = {u'a', u'b', 0x20AC, 0};
  static const char16_t grin[] = {0xD83D, 0xDE00, 0};
  constexpr int keep = 0x7E;
  // A UTF-8 character that does not fit leaves two zeros. With "a", euro and size 4, the euro
  // would need bytes 1 to 3, but byte 3 is for the terminator. So a zero goes to byte 1, where the
  // euro would start, byte 2 keeps its fill, and byte 3 gets the final zero.
  std::vector<bounded_case> cases = {
      {"size 5", fmt("abcdefgh"), 5, 8, bytes({'a', 'b', 'c', 'd', 0, keep})},
      {"size 0", fmt("abcdefgh"), 0, 8, bytes({keep})},
      {"size 1", fmt("abcdefgh"), 1, 8, bytes({0, keep})},
      {"size 9", fmt("abcdefgh"), 9, 8, bytes({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0, keep})},
      {"%ls of a, euro, size 4", fmt("%ls", a_euro), 4, 4, bytes({'a', 0, keep, 0, keep})},
      {"%ls of a, euro, size 5", fmt("%ls", a_euro), 5, 4, bytes({'a', 0xE2, 0x82, 0xAC, 0, keep})},
      {"%ls of a, b, euro, size 5", fmt("%ls", ab_euro), 5, 5, bytes({'a', 'b', 0, keep, 0, keep})},
      {"%ls of U+1F600, size 4", fmt("%ls", grin), 4, 4, bytes({0, keep, keep, 0, keep})},
      {"%ls of U+1F600, size 5", fmt("%ls", grin), 5, 4, bytes({0xF0, 0x9F, 0x98, 0x80, 0, keep})},
      {"%#x prefix, size 2", fmt("%#x", 255), 2, 4, bytes({'0', 0, keep})},
      {"%#x prefix, size 1", fmt("%#x", 255), 1, 4, bytes({0, keep})},
      {"padding, size 3", fmt("%6d", 1), 3, 6, bytes({' ', ' ', 0, keep})},
  };
  for (const auto& c : cases) {
    // Sixteen bytes leave room behind the largest tested size, 9, for the check of the byte after
    // it.
    char buffer[16];
    std::memset(buffer, keep, sizeof(buffer));
    EXPECT_EQ(c.run(buffer, c.size), c.length) << c.label;
    EXPECT_EQ(std::string(buffer, c.stored.size()), c.stored) << c.label;
  }
}

}  // namespace
}  // namespace boot
