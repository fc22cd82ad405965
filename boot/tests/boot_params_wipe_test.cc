#include <boot/boot_params_wipe.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace boot {
namespace {

#define FIELD(name, kept) {#name, offsetof(boot_params, name), sizeof(boot_params::name), kept}

struct field_case {
  const char* name;
  size_t offset;
  size_t length;
  bool kept;
};

// Every byte of the block, field by field, and whether the wipe keeps it.
const field_case block_fields[] = {
    FIELD(screen_info, true),
    FIELD(apm_info, true),
    FIELD(unused_054, false),
    FIELD(preserved_058, true),
    FIELD(ist_info, true),
    FIELD(acpi_rsdp_address, false),
    FIELD(unused_078, false),
    FIELD(preserved_080, true),
    FIELD(preserved_090, true),
    FIELD(preserved_0a0, true),
    FIELD(preserved_0b0, true),
    FIELD(initrd_address_high, false),
    FIELD(initrd_size_high, false),
    FIELD(command_line_address_high, false),
    FIELD(unused_0cc, false),
    FIELD(preserved_13c, true),
    FIELD(edid_info, false),
    FIELD(efi_handoff, true),
    FIELD(alt_memory_kb, true),
    FIELD(scratch, true),
    FIELD(e820_count, true),
    FIELD(edd_count, true),
    FIELD(mbr_signature_count, true),
    FIELD(keyboard_flags, false),
    FIELD(secure_boot_state, true),
    FIELD(unused_1ed, false),
    FIELD(dirty_marker, false),
    FIELD(unused_1f0, false),
    FIELD(protocol_header, true),
    FIELD(unused_26c, false),
    FIELD(mbr_signatures, true),
    FIELD(e820_table, true),
    FIELD(unused_cd0, false),
    FIELD(edd_table, true),
    FIELD(unused_eec, false),
};
#undef FIELD

u8 pattern_byte(size_t i) { return static_cast<u8>(i * 31 + 7) | 1; }

class WipeTest : public ::testing::Test {
 protected:
  boot_params block{};
  u8 wipe_buffer[boot_params_size];
  u8* bytes() { return reinterpret_cast<u8*>(&block); }

  void SetUp() override { std::memset(wipe_buffer, 0xEE, sizeof wipe_buffer); }
};

TEST(BlockFields, CoverTheBlockWithoutGaps) {
  size_t at = 0;
  for (const field_case& f : block_fields) {
    EXPECT_EQ(f.offset, at) << f.name;
    at = f.offset + f.length;
  }
  EXPECT_EQ(at, boot_params_size);
}

TEST_F(WipeTest, DirtyBlockKeepsOnlyThePreservedFields) {
  std::memset(bytes(), 0x5A, boot_params_size);
  block.dirty_marker = 0xFF;
  wipe_boot_params(&block, wipe_buffer);
  for (const field_case& f : block_fields)
    for (size_t i = f.offset; i < f.offset + f.length; ++i)
      ASSERT_EQ(bytes()[i], f.kept ? 0x5A : 0x00) << f.name << " byte " << i - f.offset;
}

TEST_F(WipeTest, PreservedBytesKeepTheirOwnValuesAtTheirOwnOffsets) {
  for (size_t i = 0; i < boot_params_size; ++i) bytes()[i] = pattern_byte(i);
  wipe_boot_params(&block, wipe_buffer);
  for (const field_case& f : block_fields)
    for (size_t i = f.offset; i < f.offset + f.length; ++i)
      ASSERT_EQ(bytes()[i], f.kept ? pattern_byte(i) : 0) << f.name << " byte " << i - f.offset;
}

TEST_F(WipeTest, FieldsTheKernelProperMustNotInheritReadZero) {
  std::memset(bytes(), 0x5A, boot_params_size);
  block.dirty_marker = 0xFF;
  wipe_boot_params(&block, wipe_buffer);
  EXPECT_EQ(block.dirty_marker, 0);
  EXPECT_EQ(block.keyboard_flags, 0);
  EXPECT_EQ(block.acpi_rsdp_address, 0u);
  EXPECT_EQ(block.initrd_address_high, 0u);
  EXPECT_EQ(block.initrd_size_high, 0u);
  EXPECT_EQ(block.command_line_address_high, 0u);
  EXPECT_EQ(std::vector<u8>(block.edid_info.bytes, block.edid_info.bytes + 128), std::vector<u8>(128, 0));
  EXPECT_EQ(block.protocol_header.command_line_address, 0x5A5A5A5Au);
  EXPECT_EQ(block.e820_table[127].type, 0x5A5A5A5Au);
}

TEST_F(WipeTest, ClearBlockStaysClear) {
  wipe_boot_params(&block, wipe_buffer);
  for (size_t i = 0; i < boot_params_size; ++i) ASSERT_EQ(bytes()[i], 0) << i;
}

TEST(PreserveList, RangesLieInsideTheBlockAndDoNotOverlap) {
  std::vector<int> owner(boot_params_size, -1);
  for (u32 r = 0; r < preserve_list_count; ++r) {
    const boot_params_range& range = preserve_list[r];
    ASSERT_LE(range.offset + range.length, boot_params_size) << "range " << r + 1;
    for (u32 i = range.offset; i < range.offset + range.length; ++i) {
      EXPECT_EQ(owner[i], -1) << "byte " << i << " in ranges " << owner[i] + 1 << " and " << r + 1;
      owner[i] = static_cast<int>(r);
    }
  }
}

}  // namespace
}  // namespace boot
