// Random and damaged load options placed against an inaccessible page: the
// unwrapping, the conversion and the "initrd=" search must read only the
// bytes the firmware gave.
#include <boot/efi/initrd.h>
#include <boot/efi/load_options.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "../../tests/xz/fenced_buffer.h"
#include "fake_file_system.h"
#include "fake_firmware.h"
#include "fake_measure.h"
#include "load_option_builder.h"

namespace boot {
namespace {

using testing::fake_file_system;
using testing::fake_firmware;
using testing::load_option_record;
using xz::testing::fenced_buffer;

// Units that matter to the conversion: quotes, white space, the terminators,
// two- and three-byte characters and both kinds of surrogate.
std::u16string random_text(std::mt19937& random, size_t length) {
  static const char16_t units[] = {u'a', u' ', u'"', u'\t', 0,   u'\n', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xDBFF,
                                   u'=', u'/', u'i', u'n', u't', u'r', u'd'};
  std::uniform_int_distribution<size_t> pick(0, std::size(units) - 1);
  std::u16string text;
  for (size_t i = 0; i < length; ++i) text.push_back(units[pick(random)]);
  return text;
}

std::vector<u8> random_options(std::mt19937& random) {
  std::uniform_int_distribution<int> coin(0, 3);
  std::uniform_int_distribution<size_t> length(0, 2200);
  auto text = [&] {
    std::u16string t = random_text(random, length(random));
    // Some options, also at the very end.
    for (int n = coin(random); n > 0; --n) t.insert(length(random) % (t.size() + 1), u"initrd=");
    return t;
  };
  if (coin(random) == 0) return testing::utf16_bytes(text());
  load_option_record record;
  record.attributes = coin(random) == 0 ? 2 : 1;
  record.description = random_text(random, length(random) % 8);
  std::erase(record.description, u'\0');
  record.path.clear();
  for (int n = coin(random); n >= 0; --n) record.path.push_back({4, 4, static_cast<u16>(4 + length(random) % 12)});
  record.path.push_back({0x7F, 0xFF, 4});
  record.optional_data = testing::utf16_bytes(text());
  std::vector<u8> bytes = record.bytes();
  switch (coin(random)) {
    case 0:
      bytes.resize(length(random) % (bytes.size() + 1));
      break;
    case 1:
      bytes[length(random) % bytes.size()] ^= static_cast<u8>(1 + coin(random));
      break;
    default:
      break;
  }
  return bytes;
}

TEST(LoadOptionsFence, ReadsStayInsideTheOptions) {
  std::mt19937 random(20261231);
  for (int round = 0; round < 3000; ++round) {
    fake_firmware firmware;
    testing::measurements = {};
    std::vector<u8> bytes = random_options(random);
    // Odd sizes too, so the last byte may be half a unit.
    if (round % 5 == 0) bytes.push_back('x');
    fenced_buffer fenced(bytes.size());
    if (!bytes.empty()) std::memcpy(fenced.data(), bytes.data(), bytes.size());

    EFI_LOADED_IMAGE_PROTOCOL image{};
    image.LoadOptions = bytes.empty() ? nullptr : fenced.data();
    image.LoadOptionsSize = static_cast<u32>(bytes.size());
    u32 size = 0;
    char* cmdline = convert_load_options_to_cmdline(&image, &size);
    ASSERT_NE(cmdline, nullptr) << round;
    ASSERT_GE(size, 1u) << round;
    EXPECT_LE(size, cmdline_max_length + 1) << round;
    EXPECT_LT(strnlen(cmdline, size), size) << round;

    fake_file_system files(firmware);
    files.open_any_name = true;
    u32 address = 0, area_size = 0;
    EXPECT_EQ(load_files_from_cmdline(&image, u"initrd=", 14, 0x7FFFFFFF, 0xFFFFFFFF, &address, &area_size),
              EFI_NOT_READY)
        << round;
    EXPECT_TRUE(fenced.intact()) << round;
  }
}

}  // namespace
}  // namespace boot
