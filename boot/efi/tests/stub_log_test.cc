#include <boot/efi/console.h>
#include <gtest/gtest.h>

#include <string>

#include "fake_firmware.h"

namespace boot {
namespace {

using testing::fake_firmware;

std::u16string widen(const std::string& s) {
  std::u16string out;
  for (unsigned char c : s) out.push_back(c);
  return out;
}

class StubLog : public ::testing::Test {
 protected:
  void TearDown() override { stub_message_level = 7; }
  fake_firmware firmware;
};

struct level_case {
  const char* label;
  s32 threshold;
  const char* format;
  std::string printed;  // empty: nothing reaches the console
  s32 result;
};

TEST_F(StubLog, LevelsPrefixAndFilter) {
  const level_case cases[] = {
      {"information at 7", 7, "\x01" "6info\n", "EFI stub: info\r\n", 5},
      {"debug at 7", 7, "\x01" "7DEBUG: x\n", "", 0},
      {"debug after efi=debug", 10, "\x01" "7DEBUG: x\n", "EFI stub: DEBUG: x\r\n", 9},
      {"warning after quiet", 4, "\x01" "4WARNING: w\n", "", 0},
      {"error after quiet", 4, "\x01" "3ERROR: e\n", "EFI stub: ERROR: e\r\n", 9},
      {"level 0 at 0", 0, "\x01" "0x", "", 0},
      {"level 0 at 1", 1, "\x01" "0x", "EFI stub: x", 1},
      {"no level at any threshold", -5, "plain\n", "plain\r\n", 6},
      {"continuation", -5, "\x01" "cmore\n", "more\r\n", 5},
      {"8 is text", 10, "\x01" "8text", "\x01" "8text", 6},
      {"9 is text", 10, "\x01" "9", "\x01" "9", 2},
      {"x is text", 0, "\x01xy", "\x01xy", 3},
      {"lone mark", 0, "\x01", "\x01", 1},
  };
  for (const auto& c : cases) {
    stub_message_level = c.threshold;
    size_t before = firmware.console_text().size();
    EXPECT_EQ(stub_log(c.format), c.result) << c.label;
    EXPECT_EQ(firmware.console_text().substr(before), widen(c.printed)) << c.label;
  }
}

TEST_F(StubLog, FormatsItsArguments) {
  EXPECT_EQ(stub_log("\x01" "3ERROR: Failed to load initrd: 0x%lx\n", 0x8000000Eul), 41);
  EXPECT_EQ(firmware.console_text(), u"EFI stub: ERROR: Failed to load initrd: 0x8000000e\r\n");
}

TEST(StubMessageLevel, StartsAtSeven) { EXPECT_EQ(stub_message_level, 7); }

struct cut_case {
  const char* label;
  std::string text;         // formatted with "%s", or with the UTF-16 tail below
  const char16_t* tail;     // appended through %ls when set
  std::u16string printed;   // before the truncation note, if any
  s32 result;
};

TEST_F(StubLog, CutAfter255Bytes) {
  static const char16_t euro[] = {0x20AC, 0};
  std::string e254(254, 'e');
  std::string e253(253, 'e');
  const cut_case cases[] = {
      {"255 bytes whole", std::string(255, 'e'), nullptr, std::u16string(255, u'e'), 255},
      {"256 bytes cut", std::string(256, 'f'), nullptr, std::u16string(255, u'f'), -1},
      {"far beyond", std::string(1000, 'g'), nullptr, std::u16string(255, u'g'), -1},
      // A sequence that would reach the last byte is dropped whole.
      {"euro after 253", e253, euro, widen(e253), -1},
      {"euro after 252 fits", std::string(252, 'h'), euro, widen(std::string(252, 'h')) + u"\u20AC", 255},
      {"euro after 254", e254, euro, widen(e254), -1},
  };
  for (const auto& c : cases) {
    size_t before = firmware.console_text().size();
    s32 result = c.tail ? stub_log("%s%ls", c.text.c_str(), c.tail) : stub_log("%s", c.text.c_str());
    EXPECT_EQ(result, c.result) << c.label;
    std::u16string expected = c.printed;
    if (result < 0) expected += u"[Message truncated]\r\n";
    EXPECT_EQ(firmware.console_text().substr(before), expected) << c.label;
  }
}

TEST_F(StubLog, LevelledCutCountsOnlyTheMessage) {
  // The prefix and "EFI stub: " are not part of the 255 bytes.
  std::string text(255, 'p');
  EXPECT_EQ(stub_log("\x01" "6%s", text.c_str()), 255);
  EXPECT_EQ(firmware.console_text(), u"EFI stub: " + widen(text));
}

}  // namespace
}  // namespace boot
