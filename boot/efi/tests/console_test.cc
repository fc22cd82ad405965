#include <boot/efi/console.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_firmware.h"

namespace boot {
namespace {

using testing::fake_firmware;

std::u16string units(std::initializer_list<char16_t> list) { return std::u16string(list); }

TEST(ConsoleWriteUtf16, PassesTheTextAndItsProtocolToTheFirmware) {
  fake_firmware firmware;
  EXPECT_EQ(console_write_utf16(u"abc"), EFI_SUCCESS);
  EXPECT_EQ(firmware.console_writes(), std::vector<std::u16string>{u"abc"});
}

struct utf8_case {
  const char* label;
  std::string text;
  std::vector<std::u16string> chunks;
};

TEST(ConsoleWriteUtf8, ConvertsAndChunks) {
  std::string letters130(130, 'x');
  std::string letters125(125, 'y');
  std::vector<utf8_case> cases = {
      {"130 letters", letters130, {std::u16string(126, u'x'), std::u16string(4, u'x')}},
      {"CR LF and a surrogate pair at the chunk edge",
       letters125 + "\n\xF0\x9F\x98\x80" + "ab",
       {std::u16string(125, u'y') + u"\r\n", units({0xD83D, 0xDE00, u'a', u'b'})}},
      {"line feeds", "a\nb\n", {u"a\r\nb\r\n"}},
      {"two- and three-byte sequences", "\xC3\xA9\xE2\x82\xAC", {units({0x00E9, 0x20AC})}},
      {"largest code point", "\xF4\x8F\xBF\xBF", {units({0xDBFF, 0xDFFF})}},
      {"lead byte without continuation", "x\xC3y", {units({u'x', 0x00C3, u'y'})}},
      {"over-long", "\xE0\x80\xAF", {units({0xE0, 0x80, 0xAF})}},
      {"over-long two-byte", "\xC1\xBF", {units({0xC1, 0xBF})}},
      {"encoded surrogate", "\xED\xA0\x80", {units({0xED, 0xA0, 0x80})}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {units({0xF4, 0x90, 0x80, 0x80})}},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", {units({0xF8, 0x88, 0x80, 0x80, 0x80})}},
      {"lone continuation byte", "\x80", {units({0x80})}},
      {"sequence cut by the terminator", "a\xE2\x82", {units({u'a', 0xE2, 0x82})}},
      {"control byte", "\x01" "7", {units({0x01, u'7'})}},
  };
  for (const auto& c : cases) {
    fake_firmware firmware;
    console_write_utf8(c.text.c_str());
    EXPECT_EQ(firmware.console_writes(), c.chunks) << c.label;
  }
}

TEST(ConsoleWriteUtf8, EmptyTextMakesNoFirmwareCall) {
  fake_firmware firmware;
  console_write_utf8("");
  EXPECT_TRUE(firmware.console_writes().empty());
}

TEST(ConsoleWriteUtf8, NoChunkExceeds127UnitsWhateverTheMix) {
  // Every position of a two-unit character relative to the chunk edge.
  for (u32 lead = 120; lead < 130; ++lead) {
    for (const char* wide : {"\n", "\xF0\x9F\x98\x80"}) {
      fake_firmware firmware;
      std::string text = std::string(lead, 'z') + wide + wide + "q";
      console_write_utf8(text.c_str());
      std::u16string all;
      for (const auto& chunk : firmware.console_writes()) {
        EXPECT_LE(chunk.size(), 127u) << lead;
        all += chunk;
      }
      EXPECT_EQ(all.size(), lead + 5) << lead;
      EXPECT_EQ(all.back(), u'q');
    }
  }
}

}  // namespace
}  // namespace boot
