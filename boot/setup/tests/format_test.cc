#include <boot/setup/format.h>

#include <string>

#include "stage_fixture.h"

namespace boot::testing {
namespace {

std::string format(const char* f, ...) {
  char buffer[256];
  va_list args;
  va_start(args, f);
  int length = setup_format(buffer, f, args);
  va_end(args);
  EXPECT_EQ(static_cast<size_t>(length), std::string(buffer).size()) << f;
  return buffer;
}

TEST(SetupFormat, Numbers) {
  struct {
    const char* format;
    int value;
    const char* expected;
  } cases[] = {
      {"%d", 0, "0"},
      {"%5d", -42, "  -42"},
      {"%-5d|", 42, "42   |"},
      {"%05d", -42, "-0042"},
      {"%-05d|", 42, "42   |"},
      {"%0-5d|", 42, "42   |"},
      {"%.0d", 0, "0"},
      {"%.4d", 42, "0042"},
      {"%8.4d", -42, "   -0042"},
      {"%+d", 42, "+42"},
      {"% d", 42, " 42"},
      {"% d", -42, "-42"},
      {"%+ d", 42, "+42"},
      {"%+u", 42, "42"},
      {"% x", 42, "2a"},
      {"%#o", 0, "00"},
      {"%#o", 8, "010"},
      {"%o", 8, "10"},
      {"%#x", 255, "0xff"},
      {"%#X", 255, "0XFF"},
      {"%#6x", 255, "  0xff"},
      {"%#06x", 255, "0x00ff"},
      {"%x", static_cast<int>(0xDEADBEEF), "deadbeef"},
      {"%X", static_cast<int>(0xDEADBEEF), "DEADBEEF"},
      {"%hd", 0xFFFF, "-1"},
      {"%hu", 0x12345, "9029"},
      {"%hx", 0xABCDEF, "cdef"},
      {"%ld", -7, "-7"},
      {"%Lu", 7, "7"},
      {"%i", -5, "-5"},
      {"%u", -1, "4294967295"},
      {"%d", static_cast<int>(0x80000000), "-2147483648"},
      {"%3c", 'A', "  A"},
      {"%-3c|", 'A', "A  |"},
      {"%c", 0x141, "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(format(c.format, c.value), c.expected) << c.format;
}

TEST(SetupFormat, StarWidthAndPrecision) {
  EXPECT_EQ(format("%*d|", 5, 42), "   42|");
  EXPECT_EQ(format("%*d|", -5, 42), "42   |") << "a negative width left-justifies";
  EXPECT_EQ(format("%.*d", 3, 7), "007");
  EXPECT_EQ(format("%.*d", -3, 7), "7") << "a negative precision is 0";
  EXPECT_EQ(format("%.d", 7), "7") << "a bare '.' is precision 0";
}

TEST(SetupFormat, TextPointerCountAndStrayConversions) {
  EXPECT_EQ(format("%.2s", "abc"), "ab");
  EXPECT_EQ(format("%5s|", "ab"), "   ab|");
  EXPECT_EQ(format("%-5s|", "ab"), "ab   |");
  EXPECT_EQ(format("%.0s|", "ab"), "|");
  EXPECT_EQ(format("[%s]", ""), "[]");
  EXPECT_EQ(format("%p", reinterpret_cast<void*>(0x1234)), "00001234");
  EXPECT_EQ(format("%4p", reinterpret_cast<void*>(0x1234)), "1234") << "a width of its own: no zero fill";
  EXPECT_EQ(format("%6p", reinterpret_cast<void*>(0xAB)), "    AB");
  EXPECT_EQ(format("100%%"), "100%");
  EXPECT_EQ(format("%q"), "%q");
  EXPECT_EQ(format("%-08.3q"), "%q") << "flags, width and precision dropped";
  EXPECT_EQ(format("end%"), "end%");
  EXPECT_EQ(format("end%-5"), "end%");

  int count = -1;
  EXPECT_EQ(format("abc%n%d", &count, 5), "abc5");
  EXPECT_EQ(count, 3);
}

class SetupPrintfTest : public StageTest {};

TEST_F(SetupPrintfTest, PrintsThroughTheConsoleAndReturnsTheLength) {
  EXPECT_EQ(setup_printf("%s=%u\n", "edd", 6u), 6);
  EXPECT_EQ(printed, "edd=6\r\n");

  char buffer[16];
  EXPECT_EQ(setup_sprintf(buffer, "i%d86", 5), 4);
  EXPECT_STREQ(buffer, "i586");
}

TEST_F(SetupPrintfTest, PrintedTextEndsAtItsFirstNul) {
  EXPECT_EQ(setup_printf("ab%cc%s\n", 0, "de"), 7) << "the formatted length, NUL included";
  EXPECT_EQ(printed, "ab");

  printed.clear();
  EXPECT_EQ(setup_printf("%c", 0), 1);
  EXPECT_EQ(printed, "");
}

TEST_F(SetupPrintfTest, LongTextIsCutToTheLengthLimit) {
  std::string text(1500, 'x');
  EXPECT_EQ(setup_printf("%s!", text.c_str()), 1501) << "the formatted length";
  EXPECT_EQ(printed, std::string(setup_printf_length_limit, 'x'));
}

}  // namespace
}  // namespace boot::testing
