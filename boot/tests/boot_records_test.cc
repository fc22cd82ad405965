/*
 * Checks that boot constants and records have exact byte layouts: bytes_of copies a value's memory
 * into an array and the tests compare it with literal bytes, which assumes a little-endian host.
 */
#include <boot/boot_params.h>
#include <boot/entry_gdt.h>
#include <boot/header_extension.h>
#include <boot/image_constants.h>
#include <boot/protocol_header.h>
#include <boot/setup_data.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace boot {
namespace {

template <typename T>
std::array<u8, sizeof(T)> bytes_of(const T& value) {
  std::array<u8, sizeof(T)> out;
  std::memcpy(out.data(), &value, sizeof(T));
  return out;
}

TEST(Tags, AreStoredAsTheirCharactersInFileOrder) {
  struct tag_case {
    u32 value;
    const char* text;
  } cases[] = {
      {protocol_header_magic, "HdrS"},
      {header_extension_magic, "BtEx"},
      {efi_loader_signature_32, "EL32"},
      {efi_loader_signature_64, "EL64"},
  };
  // Stored low byte first, a tag matches its text only if the first character sits in the lowest
  // byte.
  for (const tag_case& c : cases) EXPECT_EQ(std::memcmp(bytes_of(c.value).data(), c.text, 4), 0) << c.text;
}

TEST(EntryGdt, FlatDescriptorsHaveTheBytesOfTheImage) {
  EXPECT_EQ(bytes_of(flat_code_descriptor), (std::array<u8, 8>{0xFF, 0xFF, 0, 0, 0, 0x9A, 0xCF, 0}));
  EXPECT_EQ(bytes_of(flat_data_descriptor), (std::array<u8, 8>{0xFF, 0xFF, 0, 0, 0, 0x92, 0xCF, 0}));
}

TEST(EntryGdt, FirstSlotIsThePseudoDescriptorTheEntryLoads) {
  entry_gdt_table table{};
  table.self.limit = entry_gdt_limit;
  table.self.base = 0x12345678;
  auto bytes = bytes_of(table);
  // The 32-bit base follows the 16-bit limit at byte 2 with no padding between them. Limit 0x1F is
  // 31, the last byte of four 8-byte slots.
  EXPECT_EQ((std::array<u8, 8>{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]}),
            (std::array<u8, 8>{0x1F, 0, 0x78, 0x56, 0x34, 0x12, 0, 0}));
}

}  // namespace
}  // namespace boot
