/*
 * Runs tables of texts through the three number parsers and checks the value together with where
 * parsing stopped or which error came back. parse_unsigned and parse_size stop quietly at the
 * first byte they cannot use, while parse_u64_exact wants the whole text to be one number.
 */
#include <boot/number.h>
#include <gtest/gtest.h>

namespace boot {
namespace {

struct unsigned_case {
  const char* text;
  u32 base;
  u64 value;
  u32 consumed;
};

TEST(ParseUnsignedTest, DetectsBaseAndStopsAtTheFirstForeignByte) {
  // A 0x prefix counts under base 0 only if a hex digit follows: "0x" is read as octal 0 and stops
  // at the x, after 1 byte. With base 16 given, "0xg" loses both prefix bytes.
  const unsigned_case cases[] = {
      {"0x1f", 0, 31, 4},   {"0X1F", 0, 31, 4},  {"017", 0, 15, 3},   {"0x", 0, 0, 1},
      {"08", 0, 0, 1},      {"123abc", 0, 123, 3}, {"0xg", 16, 0, 2},  {"0x10", 16, 16, 4},
      {"ff", 16, 255, 2},   {"FFz", 16, 255, 2},  {"19", 8, 1, 1},     {"0x10", 10, 0, 1},
      {"", 0, 0, 0},        {"z", 10, 0, 0},      {"-1", 0, 0, 0},
      // No overflow check: wraps modulo 2^64.
      {"18446744073709551617", 10, 1, 20},
  };
  for (const unsigned_case& c : cases) {
    char* end = nullptr;
    EXPECT_EQ(parse_unsigned(c.text, &end, c.base), c.value) << c.text;
    EXPECT_EQ(end, c.text + c.consumed) << c.text;
  }
  EXPECT_EQ(parse_unsigned("42", nullptr, 0), 42u);
}

TEST(ParseSizeTest, AppliesPowerOfTwoSuffixes) {
  // The suffix is consumed with the digits, and the base is detected first: 010M is octal 8, so 8
  // MiB. An unknown letter such as Q stays unread.
  const unsigned_case cases[] = {
      {"64M", 0, u64{1} << 26, 3}, {"1k", 0, 1024, 2},        {"0x10K", 0, 16384, 5}, {"010M", 0, 8u << 20, 4},
      {"5Q", 0, 5, 1},             {"3g", 0, u64{3} << 30, 2}, {"2T", 0, u64{2} << 40, 2}, {"1p", 0, u64{1} << 50, 2},
      {"1E", 0, u64{1} << 60, 2},  {"7", 0, 7, 1},            {"", 0, 0, 0},
  };
  for (const unsigned_case& c : cases) {
    char* end = nullptr;
    EXPECT_EQ(parse_size(c.text, &end), c.value) << c.text;
    EXPECT_EQ(end, c.text + c.consumed) << c.text;
  }
}

struct exact_case {
  const char* text;
  u32 base;
  s32 result;
  u64 value;  // when result is 0
};

TEST(ParseU64ExactTest, AcceptsOnlyOneWholeNumber) {
  // Malformed text gives -22 and a value past 64 bits gives -34. One leading plus and one final
  // newline are accepted. In octal, 2 followed by 21 zeros is 2 * 8^21 = 2^64, the first value
  // that is too large.
  const exact_case cases[] = {
      {"+42", 0, 0, 42},
      {"42\n", 0, 0, 42},
      {"42\n\n", 0, -22, 0},
      {"", 0, -22, 0},
      {"+", 0, -22, 0},
      {"-1", 0, -22, 0},
      {"42x", 0, -22, 0},
      {"18446744073709551615", 0, 0, ~u64{0}},
      {"18446744073709551616", 0, -34, 0},
      {"18446744073709551616junk", 0, -34, 0},  // overflow is reported before the rest
      {"99999999999999999999", 10, -34, 0},
      {"0xffffffffffffffff", 0, 0, ~u64{0}},
      {"0x10000000000000000", 0, -34, 0},
      {"0x", 0, -22, 0},
      {"0x", 16, -22, 0},
      {"0x40000", 0, 0, 0x40000},
      {"017", 0, 0, 15},
      {"1777777777777777777777", 8, 0, ~u64{0}},
      {"2000000000000000000000", 8, -34, 0},
  };
  for (const exact_case& c : cases) {
    // A marker value shows that a failed parse leaves the output alone.
    u64 value = 0x5A5A;
    EXPECT_EQ(parse_u64_exact(c.text, c.base, &value), c.result) << c.text;
    EXPECT_EQ(value, c.result == 0 ? c.value : 0x5A5A) << c.text;
  }
}

// Beyond base 16 a value can overflow while its top four bits are still clear;
// that must not pass as a result.
TEST(ParseU64ExactTest, OverflowIsExactInLargeBases) {
  u64 value = 7;
  // 1 followed by twenty zeros in base 100 is 10^40.
  EXPECT_EQ(parse_u64_exact("100000000000000000000", 100, &value), -34);
  EXPECT_EQ(value, 7u);
}

}  // namespace
}  // namespace boot
