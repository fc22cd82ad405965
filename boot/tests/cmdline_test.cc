/*
 * Exercises the two command line searches, one that copies the value of a name=value option and
 * one that gives the position of a bare word. Tables of lines cover separators, cut values and
 * repeated options; separate tests cover an absent line and the 64 KiB read limit. The searches
 * take a line as a 32-bit address, which address_of makes from a pointer. The last fixture runs
 * the same searches through the current boot parameter block, which must be set before the call.
 */
#include <boot/boot_params.h>
#include <boot/cmdline.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace boot {
namespace {

// The cast keeps 32 bits, so the line has to lie below 4 GiB for the result to point back at it.
u32 address_of(const char* line) { return static_cast<u32>(reinterpret_cast<uintptr_t>(line)); }

struct value_case {
  const char* line;
  const char* option;
  // Capacity handed to cmdline_value, terminator included: size 4 on "abcdef" leaves "abc". It
  // must not exceed the 16 bytes of the test's buffer.
  s32 size;
  // Full length of the value even when the copy was cut, or -1 when no option matched. An option
  // with an empty value gives 0.
  s32 length;
  const char* buffer;
};

class CmdlineValue : public ::testing::TestWithParam<value_case> {};

TEST_P(CmdlineValue, GivesLengthAndBufferOfLastMatch) {
  const value_case& c = GetParam();
  char buffer[16];
  // The filler makes any write past the given size visible, and shows that a failed search of a
  // present line still stores an empty string.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(cmdline_value(address_of(c.line), c.option, buffer, c.size), c.length);
  EXPECT_STREQ(buffer, c.buffer);
  // Nothing beyond size bytes is written.
  for (s32 i = c.size; i < static_cast<s32>(sizeof buffer); ++i) EXPECT_EQ(buffer[i], '#') << i;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CmdlineValue,
    ::testing::Values(value_case{"a=1 b=2 a=3", "a", 16, 1, "3"},         //
                      value_case{"a=1 b=2 a=3", "b", 16, 1, "2"},         //
                      value_case{"a=1 b=2 a=3", "c", 16, -1, ""},         //
                      value_case{"foo=abcdef", "foo", 4, 6, "abc"},       // cut, full length
                      value_case{"foo=abcdef", "foo", 1, 6, ""},          //
                      value_case{"mem mem=64M", "mem", 16, 3, "64M"},     // bare word is no match
                      value_case{"x=a\"b c\"", "x", 16, 3, "a\"b"},       // quotes mean nothing
                      value_case{"a=long a=", "a", 16, 0, ""},            // later empty value wins
                      value_case{"ab=1 a=2", "a", 16, 1, "2"},            //
                      value_case{"a=1 ba=2", "a", 16, 1, "1"},            // match only at word start
                      value_case{"a==b", "a", 16, 2, "=b"},               //
                      value_case{"x\ta=1", "a", 16, 1, "1"},              // tab separates
                      value_case{"x\x01" "a=1", "a", 16, 1, "1"},         // any control byte separates
                      value_case{"x\xA0" "a=1", "a", 16, -1, ""},         // 0xA0 does not
                      value_case{"a=1\xA0z", "a", 16, 3, "1\xA0z"},       //
                      value_case{"", "a", 16, -1, ""}));

TEST(CmdlineValueTest, SizeZeroLeavesBufferAlone) {
  char buffer[4] = {'#', '#', '#', '#'};
  // With size 0 there is no room even for a terminator, yet the length 3 is still reported.
  EXPECT_EQ(cmdline_value(address_of("a=xyz"), "a", buffer, 0), 3);
  EXPECT_EQ(std::string(buffer, 4), "####");
}

TEST(CmdlineLookupTest, NoLineGivesMinusOneAndTouchesNothing) {
  char buffer[4] = {'#', '#', '#', '#'};
  // Address 0 means no line at all. Unlike a search that finds nothing, which empties the buffer,
  // this leaves the buffer as it was.
  EXPECT_EQ(cmdline_value(0, "a", buffer, sizeof buffer), -1);
  EXPECT_EQ(std::string(buffer, 4), "####");
  EXPECT_EQ(cmdline_flag(0, "a"), -1);
}

struct flag_case {
  const char* line;
  const char* option;
  // Position counted from 1, so that 0 can mean not found: in "quiet  debug" two spaces follow the
  // five letters and "debug" starts at 8.
  s32 result;
};

class CmdlineFlag : public ::testing::TestWithParam<flag_case> {};

TEST_P(CmdlineFlag, GivesPositionOfFirstExactWord) {
  const flag_case& c = GetParam();
  EXPECT_EQ(cmdline_flag(address_of(c.line), c.option), c.result);
}

INSTANTIATE_TEST_SUITE_P(Lines, CmdlineFlag,
                         ::testing::Values(flag_case{"quiet  debug", "debug", 8},    //
                                           flag_case{"quiet  debug", "deb", 0},      //
                                           flag_case{"quiet  debug", "quiet", 1},    //
                                           flag_case{"deb debug", "debug", 5},       // shorter look-alike
                                           flag_case{"debugx debug", "debug", 8},    // longer look-alike
                                           flag_case{"mem mem=64M", "mem", 1},       //
                                           flag_case{"mem=64M", "mem", 0},           //
                                           flag_case{"debug debug", "debug", 1},     // first wins
                                           flag_case{"  \tdebug", "debug", 4},       //
                                           flag_case{"x\x1f" "debug\x01", "debug", 3},  //
                                           flag_case{"x\xA0" "debug", "debug", 0},   //
                                           flag_case{"nokaslrx", "nokaslr", 0},      //
                                           flag_case{"xnokaslr", "nokaslr", 0},      //
                                           flag_case{"a b", "", 0},                  // empty never matches
                                           flag_case{"", "a", 0}));

// A line that runs past its 64 KiB window is cut there; the window starts at
// the line address rounded down to 16.
TEST(CmdlineLookupTest, ReadsNoFurtherThanTheWindow) {
  constexpr u32 offset = 9;  // line address mod 16
  std::vector<char> memory(0x10000 + 64, 'x');
  uintptr_t raw = reinterpret_cast<uintptr_t>(memory.data());
  // Rounds up to the next multiple of 16; the outer modulus keeps an already aligned address from
  // moving by 16. The 64 spare bytes cover this shift and the text behind the window.
  char* base = memory.data() + ((16 - raw % 16) % 16);
  char* line = base + offset;
  char* window_end = base + 0x10000;
  line[0] = ' ';
  // "ab=12345" with "ab=12" inside the window and "345 flag" behind it.
  std::memcpy(window_end - 5, "ab=12345 flag", 13);
  // Ends the long run of x, so that "ab" begins a word.
  window_end[-6] = ' ';
  // The terminator lies behind the window, so the end of the window has to stop the search, not
  // the end of the string.
  window_end[8] = 0;

  char buffer[16];
  EXPECT_EQ(cmdline_value(address_of(line), "ab", buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "12");
  EXPECT_EQ(cmdline_flag(address_of(line), "flag"), 0);
  // The same word wholly inside the window is found at its position.
  std::memcpy(window_end - 6, " flag ", 6);
  // The f stands at window_end - 5, which is 0x10000 - 9 - 5 = 65522 bytes after the line's start,
  // hence position 65523 when counting from 1.
  EXPECT_EQ(cmdline_flag(address_of(line), "flag"), static_cast<s32>(0x10000 - offset - 5 + 1));
}

class BootCmdlineTest : public ::testing::Test {
 protected:
  void SetUp() override { current_boot_params = &params; }
  // The block is a member of the fixture, so the global pointer must not outlive the test.
  void TearDown() override { current_boot_params = nullptr; }
  boot_params params{};
};

TEST_F(BootCmdlineTest, ReadsTheBlocksLineAndIgnoresTheHighHalf) {
  const char* line = "console=ttyS0 quiet";
  params.protocol_header.command_line_address = address_of(line);
  // A nonzero high half would place the line above 4 GiB; the result must still be the low 32
  // bits.
  params.command_line_address_high = 1;
  EXPECT_EQ(boot_cmdline(), address_of(line));
  char buffer[8];
  EXPECT_EQ(boot_cmdline_value("console", buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "ttyS0");
  EXPECT_EQ(boot_cmdline_flag("quiet"), 15);
}

TEST_F(BootCmdlineTest, MissingLineTurnsNothingOn) {
  char buffer[8] = "keep";
  EXPECT_EQ(boot_cmdline_value("console", buffer, sizeof buffer), -1);
  EXPECT_STREQ(buffer, "keep");
  // Both -1 for no line and 0 for no match count as off, so callers have to test for a value above
  // 0.
  EXPECT_LE(boot_cmdline_flag("quiet"), 0);
}

}  // namespace
}  // namespace boot
