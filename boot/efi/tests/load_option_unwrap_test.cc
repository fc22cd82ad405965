#include <boot/efi/load_options.h>
#include <gtest/gtest.h>

#include "fake_firmware.h"
#include "load_option_builder.h"

namespace boot {
namespace {

using testing::fake_firmware;
using testing::load_option_record;
using testing::utf16_bytes;

class UnwrapLoadOption : public ::testing::Test {
 protected:
  void SetUp() override { unwrap_warned = {}; }
  fake_firmware firmware;
};

struct record_case {
  const char* label;
  load_option_record record;
  bool unwrapped;
};

TEST_F(UnwrapLoadOption, RecognisesOnlyWholeRecords) {
  const auto quiet = utf16_bytes(u"quiet");
  auto with = [&](auto change) {
    load_option_record r;
    r.optional_data = quiet;
    change(r);
    return r;
  };
  const record_case cases[] = {
      {"active entry", with([](auto&) {}), true},
      {"every allowed attribute bit", with([](auto& r) { r.attributes = 0x1F09; }), true},
      {"force reconnect", with([](auto& r) { r.attributes = 2; }), false},
      {"bit above the category", with([](auto& r) { r.attributes = 0x2001; }), false},
      {"path length one node short", with([](auto& r) { r.path_length_error = -4; }), false},
      {"path length two bytes long", with([](auto& r) { r.path_length_error = 2; }), false},
      {"end of instance is passed over",
       with([](auto& r) { r.path = {{4, 4, 8}, {0x7F, 0x01, 4}, {4, 4, 6}, {0x7F, 0xFF, 4}}; }), true},
      {"end type with its top bit set", with([](auto& r) { r.path = {{4, 4, 8}, {0xFF, 0xFF, 4}}; }), true},
      {"node shorter than its header", with([](auto& r) { r.path = {{4, 4, 3}, {0x7F, 0xFF, 4}}; }), false},
      {"no end node", with([](auto& r) { r.path = {{4, 4, 8}}; r.optional_data.clear(); }), false},
      {"empty description", with([](auto& r) { r.description = u""; }), true},
  };
  for (const auto& c : cases) {
    std::vector<u8> bytes = c.record.bytes();
    const void* options = bytes.data();
    u32 size = static_cast<u32>(bytes.size());
    unwrap_load_option(&options, &size);
    if (c.unwrapped) {
      EXPECT_EQ(options, bytes.data() + c.record.optional_offset()) << c.label;
      EXPECT_EQ(size, quiet.size()) << c.label;
    } else {
      EXPECT_EQ(options, bytes.data()) << c.label;
      EXPECT_EQ(size, bytes.size()) << c.label;
    }
  }
}

TEST_F(UnwrapLoadOption, RunsOutOfBytes) {
  load_option_record r;
  std::vector<u8> whole = r.bytes();
  // Every cut inside the description or the path leaves plain text; only the
  // whole record (empty optional data) unwraps.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    std::vector<u8> bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
    const void* options = bytes.empty() ? nullptr : bytes.data();
    const void* before = options;
    u32 size = static_cast<u32>(cut);
    unwrap_load_option(&options, &size);
    EXPECT_EQ(options, before) << cut;
    EXPECT_EQ(size, cut) << cut;
  }
  const void* options = whole.data();
  u32 size = static_cast<u32>(whole.size());
  unwrap_load_option(&options, &size);
  EXPECT_EQ(options, nullptr);
  EXPECT_EQ(size, 0u);
}

TEST_F(UnwrapLoadOption, NodeLongerThanTheRestIsText) {
  load_option_record r;
  r.path = {{4, 4, 8}, {0x7F, 0xFF, 4}};
  std::vector<u8> bytes = r.bytes();
  bytes[6 + 2 * (r.description.size() + 1) + 2] = 0x40;  // first node claims 64 bytes
  const void* options = bytes.data();
  u32 size = static_cast<u32>(bytes.size());
  unwrap_load_option(&options, &size);
  EXPECT_EQ(options, bytes.data());
}

TEST_F(UnwrapLoadOption, WarnsOnceEach) {
  load_option_record r;
  r.optional_data = utf16_bytes(u"x");
  std::vector<u8> bytes = r.bytes();
  for (int i = 0; i < 2; ++i) {
    const void* options = bytes.data();
    u32 size = static_cast<u32>(bytes.size());
    unwrap_load_option(&options, &size);
  }
  EXPECT_EQ(firmware.console_text(),
            u"EFI stub: WARNING: [Firmware Bug]: LoadOptions is an EFI_LOAD_OPTION descriptor\r\n"
            u"EFI stub: WARNING: [Firmware Bug]: Using OptionalData as a workaround\r\n");
}

TEST_F(UnwrapLoadOption, PlainTextIsSilent) {
  std::vector<u8> bytes = utf16_bytes(u"root=/dev/sda1 quiet");
  const void* options = bytes.data();
  u32 size = static_cast<u32>(bytes.size());
  unwrap_load_option(&options, &size);
  EXPECT_EQ(options, bytes.data());
  EXPECT_TRUE(firmware.console_text().empty());
}

}  // namespace
}  // namespace boot
