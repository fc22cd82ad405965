#include <boot/arguments.h>
#include <boot/char_class.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace boot {
namespace {

TEST(CharClassTest, WhiteSpaceIsExactlyTheControlSpacesSpaceAndHardSpace) {
  for (u32 c = 0; c < 256; ++c) {
    bool expected = (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0;
    EXPECT_EQ(is_white_space(static_cast<char>(c)), expected) << std::hex << c;
  }
}

// One byte from the inside and both ends of every range of the ISO 8859-1
// classification.
TEST(CharClassTest, ClassifiesLatin1) {
  struct range {
    u32 first, last;
    u8 bits;
  };
  const range ranges[] = {{0x00, 0x08, 0x08}, {0x09, 0x0D, 0x28}, {0x0E, 0x1F, 0x08}, {0x20, 0x20, 0xA0},
                          {0x21, 0x2F, 0x10}, {0x30, 0x39, 0x04}, {0x3A, 0x40, 0x10}, {0x41, 0x46, 0x41},
                          {0x47, 0x5A, 0x01}, {0x5B, 0x60, 0x10}, {0x61, 0x66, 0x42}, {0x67, 0x7A, 0x02},
                          {0x7B, 0x7E, 0x10}, {0x7F, 0x7F, 0x08}, {0x80, 0x9F, 0x00}, {0xA0, 0xA0, 0xA0},
                          {0xA1, 0xBF, 0x10}, {0xC0, 0xD6, 0x01}, {0xD7, 0xD7, 0x10}, {0xD8, 0xDE, 0x01},
                          {0xDF, 0xF6, 0x02}, {0xF7, 0xF7, 0x10}, {0xF8, 0xFF, 0x02}};
  u32 next = 0;
  for (const range& r : ranges) {
    ASSERT_EQ(r.first, next);
    for (u32 c = r.first; c <= r.last; ++c) EXPECT_EQ(char_class.of[c], r.bits) << std::hex << c;
    next = r.last + 1;
  }
  EXPECT_EQ(next, 256u);
}

struct argument_case {
  const char* text;
  const char* param;
  const char* value;  // nullptr: no value
  const char* rest;
};

class NextArgument : public ::testing::TestWithParam<argument_case> {};

TEST_P(NextArgument, SplitsOneArgumentInPlace) {
  const argument_case& c = GetParam();
  std::string copy = c.text;
  char* param = nullptr;
  char* value = reinterpret_cast<char*>(1);
  char* rest = next_argument(copy.data(), &param, &value);
  EXPECT_STREQ(param, c.param);
  if (c.value == nullptr) {
    EXPECT_EQ(value, nullptr);
  } else {
    EXPECT_STREQ(value, c.value);
  }
  EXPECT_STREQ(rest, c.rest);
  EXPECT_GE(rest, copy.data());
  EXPECT_LE(rest, copy.data() + copy.size());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NextArgument,
    ::testing::Values(argument_case{"a=b c", "a", "b", "c"},                     //
                      argument_case{"\"x=y z\" w", "x", "y z", "w"},            // whole argument quoted
                      argument_case{"x=\"y z\"", "x", "y z", ""},               // value quoted
                      argument_case{"x=\"y z\" w", "x", "y z", "w"},            //
                      argument_case{"=v", "=v", nullptr, ""},                   // '=' at 0 splits nothing
                      argument_case{"==v", "=", "v", ""},                       // a later '=' does
                      argument_case{"flag", "flag", nullptr, ""},               //
                      argument_case{"a=b=c", "a", "b=c", ""},                   //
                      argument_case{"a=b \t\xA0 c d", "a", "b", "c d"},         // rest past all white space
                      argument_case{"\"quoted word\" next", "quoted word", nullptr, "next"},  //
                      argument_case{"\"", "", nullptr, ""},                     //
                      argument_case{"a=", "a", "", ""},                         //
                      argument_case{"p\x0bq", "p", nullptr, "q"}));

TEST(NextArgumentTest, WalksAWholeLine) {
  std::string line = "root=/dev/sda1 \"init=/bin/my sh\" quiet mem=64M";
  std::vector<std::string> seen;
  for (char* p = skip_white_space(line.data()); *p != 0;) {
    char* param;
    char* value;
    p = next_argument(p, &param, &value);
    seen.push_back(std::string(param) + (value ? "|" + std::string(value) : ""));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"root|/dev/sda1", "init|/bin/my sh", "quiet", "mem|64M"}));
}

// Lines made of the bytes that steer the tokeniser: every walk ends, and every
// pointer it hands out stays inside the copy.
TEST(NextArgumentTest, RandomLinesStayInsideTheCopy) {
  const char alphabet[] = {'a', '=', '"', ' ', '\t', '\xA0', ','};
  std::mt19937 rng(1);
  for (int round = 0; round < 20000; ++round) {
    std::string line;
    for (size_t n = rng() % 12; n > 0; --n) line.push_back(alphabet[rng() % sizeof alphabet]);
    std::vector<char> copy(line.begin(), line.end());
    copy.push_back(0);
    char* begin = copy.data();
    char* end = begin + line.size();
    size_t steps = 0;
    for (char* p = skip_white_space(begin); *p != 0; ++steps) {
      ASSERT_LE(steps, line.size()) << line;
      char* param;
      char* value;
      char* rest = next_argument(p, &param, &value);
      ASSERT_TRUE(param >= begin && param <= end) << line;
      ASSERT_TRUE(value == nullptr || (value >= begin && value <= end)) << line;
      ASSERT_TRUE(rest > p || *rest == 0) << line;
      ASSERT_TRUE(rest >= begin && rest <= end) << line;
      p = rest;
    }
  }
}

TEST(SkipWhiteSpaceTest, StopsAtTheFirstOtherByteOrTheTerminator) {
  const char* text = " \t\n\v\f\r\xA0x";
  EXPECT_EQ(skip_white_space(text), text + 7);
  const char* blank = "  ";
  EXPECT_EQ(skip_white_space(blank), blank + 2);
  const char* control = "\x01 ";
  EXPECT_EQ(skip_white_space(control), control);
}

TEST(ListContainsTest, MatchesWholeElementsOnly) {
  struct list_case {
    const char* list;
    const char* word;
    bool result;
  };
  const list_case cases[] = {
      {"ab,a", "a", true},   {"ab", "a", false},  {"a,", "b", false},      {"", "a", false},
      {"x,debug", "debug", true}, {"debug,x", "debug", true}, {"debugx", "debug", false},
      {"de,bug", "debug", false}, {"a,,b", "b", true},
  };
  for (const list_case& c : cases) EXPECT_EQ(list_contains(c.list, c.word), c.result) << c.list << " / " << c.word;
}

}  // namespace
}  // namespace boot
