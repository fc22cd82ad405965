#include <boot/efi/console.h>
#include <boot/efi/load_options.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_firmware.h"
#include "fake_measure.h"
#include "load_option_builder.h"

namespace boot {
namespace {

using testing::fake_firmware;
using testing::firmware_service;
using testing::measurements;
using testing::utf16_bytes;

std::u16string repeat(char16_t unit, size_t n) { return std::u16string(n, unit); }

std::u16string widen(const std::string& s) {
  std::u16string out;
  for (unsigned char c : s) out.push_back(c);
  return out;
}

class CmdlineConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    measurements = {};
    unwrap_warned = {};
  }

  struct result {
    std::string text;  // up to the NUL
    u32 size;
  };

  result convert(std::vector<u8> bytes) {
    options_ = std::move(bytes);
    image_.LoadOptions = options_.empty() ? nullptr : options_.data();
    image_.LoadOptionsSize = static_cast<u32>(options_.size());
    u32 size = 0xDEAD;
    char* cmdline = convert_load_options_to_cmdline(&image_, &size);
    if (cmdline == nullptr) return {"<null>", size};
    result r{std::string(cmdline, strnlen(cmdline, size)), size};
    EXPECT_LT(r.text.size(), size) << "no NUL inside the allocation";
    return r;
  }

  fake_firmware firmware;
  EFI_LOADED_IMAGE_PROTOCOL image_{};
  std::vector<u8> options_;
};

struct conversion_case {
  const char* label;
  std::u16string units;
  std::string text;
  u32 size;             // of the allocation
  std::string message;  // on the console
};

TEST_F(CmdlineConversion, Utf16ToUtf8) {
  std::u16string every_tenth_space;
  for (int i = 1; i <= 3000; ++i) every_tenth_space.push_back(i % 10 == 0 ? u' ' : u'a');
  std::string first_2039;
  for (int i = 1; i <= 2039; ++i) first_2039.push_back(i % 10 == 0 ? ' ' : 'a');
  const std::string too_long = "EFI stub: ERROR: Command line is too long: truncated to ";

  const conversion_case cases[] = {
      {"plain text ends at its 0 unit", std::u16string(u"root=/dev/sda1 quiet\0junk", 25), "root=/dev/sda1 quiet", 21, ""},
      {"line feed ends the line", u"a b\nc", "a b", 4, ""},
      {"no terminator inside the options", u"abc", "abc", 4, ""},
      {"two-byte character", u"\u00e9", "\xC3\xA9", 3, ""},
      {"three-byte character", u"\u20ac", "\xE2\x82\xAC", 4, ""},
      {"surrogate pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80", 5, ""},
      {"unpaired low surrogate", u"\xDC00" "a", "\xEF\xBF\xBD" "a", 5, ""},
      {"unpaired high surrogate inside", u"\xD800" "a", "\xEF\xBF\xBD" "a", 5, ""},
      {"high surrogate as the last unit", u"a\xD800", "a", 2, ""},
      {"unpaired high surrogate before 0", std::u16string(u"a\xD800\0b", 4), "a", 5, ""},
      {"unpaired high surrogate before line feed", u"a\xD800\n", "a", 5, ""},
      {"every tenth unit a space", every_tenth_space, first_2039, 2040, too_long + "2039 bytes\r\n"},
      {"no space at all", repeat(u'a', 3000), "", 1, too_long + "0 bytes\r\n"},
      {"exactly 2047 bytes", u"a " + repeat(u'b', 2045), "a " + std::string(2045, 'b'), 2048, ""},
      {"2048 bytes", u"a " + repeat(u'b', 2046), "a", 2, too_long + "1 bytes\r\n"},
      {"a two-byte character passes the limit", u"a " + repeat(u'b', 2044) + u"\u00e9", "a", 2,
       too_long + "1 bytes\r\n"},
      {"space inside quotes is no cut point", u"root=x a=\"" + repeat(u'x', 1000) + u" " + repeat(u'x', 1100) + u"\"",
       "root=x", 7, too_long + "6 bytes\r\n"},
      {"space after closing quotes cuts", u"a=\"b c\" " + repeat(u'x', 2100), "a=\"b c\"", 8, too_long + "7 bytes\r\n"},
      {"tab, vertical tab, form feed, return cut", u"a\tb\vc\fd\re" + repeat(u'x', 2100), "a\tb\vc\fd", 8,
       too_long + "7 bytes\r\n"},
      {"unpaired high surrogate before the cut", u"\xD800 " + repeat(u'x', 2100), "", 4, too_long + "3 bytes\r\n"},
      {"high surrogate last after 2045 bytes", u"a " + repeat(u'b', 2043) + u"\xD800", "a " + std::string(2043, 'b'),
       2046, ""},
  };
  for (const auto& c : cases) {
    size_t before = firmware.console_text().size();
    result r = convert(utf16_bytes(c.units));
    EXPECT_EQ(r.text, c.text) << c.label;
    EXPECT_EQ(r.size, c.size) << c.label;
    EXPECT_EQ(firmware.console_text().substr(before), widen(c.message)) << c.label;
  }
}

TEST_F(CmdlineConversion, EmptyOrNullOptionsAreNotMeasured) {
  for (u32 null_size : {0u, 2u, 30u, 0x10000u}) {
    SCOPED_TRACE(null_size);
    measurements = {};
    image_.LoadOptions = nullptr;
    image_.LoadOptionsSize = null_size;
    u32 size = 0;
    char* cmdline = convert_load_options_to_cmdline(&image_, &size);
    ASSERT_NE(cmdline, nullptr);
    EXPECT_STREQ(cmdline, "");
    EXPECT_EQ(size, 1u);
    EXPECT_TRUE(measurements.requests.empty());
    ASSERT_FALSE(firmware.pool_requests().empty());
    EXPECT_EQ(firmware.pool_requests().back(), (testing::pool_request{EfiLoaderData, 1}));
  }
}

TEST_F(CmdlineConversion, OddLastByteIsIgnored) {
  std::vector<u8> bytes = utf16_bytes(u"ab");
  bytes.push_back('c');
  EXPECT_EQ(convert(bytes).text, "ab");
}

TEST_F(CmdlineConversion, MeasuresTheRawOptionsEvenWhenMeasuringFails) {
  measurements.result = EFI_DEVICE_ERROR;
  testing::load_option_record record;
  record.optional_data = utf16_bytes(u"quiet");
  std::vector<u8> bytes = record.bytes();
  result r = convert(bytes);
  EXPECT_EQ(r.text, "quiet");
  ASSERT_EQ(measurements.requests.size(), 1u);
  EXPECT_EQ(measurements.requests[0],
            (testing::measurement{static_cast<u32>(reinterpret_cast<uintptr_t>(options_.data())),
                                  static_cast<u32>(bytes.size()), 1}));
  EXPECT_NE(firmware.console_text().find(u"Using OptionalData as a workaround"), std::u16string::npos);
}

TEST_F(CmdlineConversion, RecordsThatFailATestAreText) {
  testing::load_option_record force_reconnect;
  force_reconnect.attributes = 2;
  force_reconnect.optional_data = utf16_bytes(u"quiet");
  EXPECT_EQ(convert(force_reconnect.bytes()).text, "\x02");

  testing::load_option_record bad_length;
  bad_length.attributes = 0x0101;  // U+0101 as text
  bad_length.path_length_error = 4;
  bad_length.optional_data = utf16_bytes(u"quiet");
  EXPECT_EQ(convert(bad_length.bytes()).text, "\xC4\x81");
  EXPECT_TRUE(firmware.console_text().empty());
}

TEST_F(CmdlineConversion, EmptyOptionalDataGivesAnEmptyLine) {
  testing::load_option_record record;
  result r = convert(record.bytes());
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.size, 1u);
}

TEST_F(CmdlineConversion, PoolFailureGivesNullAndLeavesSize) {
  firmware.fail(firmware_service::allocate_pool, EFI_OUT_OF_RESOURCES);
  result r = convert(utf16_bytes(u"quiet"));
  EXPECT_EQ(r.text, "<null>");
  EXPECT_EQ(r.size, 0xDEADu);
  EXPECT_EQ(firmware.live_pool_allocations(), 0u);
}

TEST_F(CmdlineConversion, LineIsLoaderDataAndStays) {
  result r = convert(utf16_bytes(u"root=/dev/sda1"));
  EXPECT_EQ(r.text, "root=/dev/sda1");
  EXPECT_EQ(firmware.pool_requests().back(), (testing::pool_request{EfiLoaderData, 15}));
  EXPECT_EQ(firmware.live_pool_allocations(), 1u);
}

}  // namespace
}  // namespace boot
