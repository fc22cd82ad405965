/*
 * Checks two calculations on colour masks from tables: the depth of a pixel format, and the
 * position and width of a single mask.
 */
#include <boot/efi/pixel_layout.h>
#include <gtest/gtest.h>

namespace boot {
namespace {

struct depth_case {
  EFI_GRAPHICS_PIXEL_FORMAT format;
  EFI_PIXEL_BITMASK masks;
  u8 depth;
};

TEST(PixelDepthBits, Table) {
  // Only PixelBitMask looks at the masks; other formats give 32, even an invalid -1. The depth is
  // the span from the lowest to the highest bit set in any mask: 0x00000F00 alone covers bits 8 to
  // 11 and gives 4, while 0x80000001 gives 32.
  const depth_case cases[] = {
      {PixelRedGreenBlueReserved8BitPerColor, {}, 32},
      {PixelBlueGreenRedReserved8BitPerColor, {0xF800, 0x07E0, 0x001F, 0}, 32},
      {PixelBltOnly, {}, 32},
      {-1, {}, 32},
      {PixelBitMask, {}, 0},
      {PixelBitMask, {0xF800, 0x07E0, 0x001F, 0}, 16},
      {PixelBitMask, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 32},
      {PixelBitMask, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}, 30},
      // Gaps between and inside the masks count.
      {PixelBitMask, {0x00FF0000, 0, 0x000000FF, 0}, 24},
      {PixelBitMask, {0, 0, 0x00000F00, 0}, 4},
      {PixelBitMask, {0x80000000, 0, 0, 0}, 1},
      {PixelBitMask, {0, 0, 0, 0x80000001}, 32},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pixel_depth_bits(c.format, c.masks), c.depth)
        << "format " << c.format << " masks " << std::hex << c.masks.RedMask << ' ' << c.masks.GreenMask << ' '
        << c.masks.BlueMask << ' ' << c.masks.ReservedMask;
  }
}

struct mask_case {
  u32 mask;
  u8 position;
  u8 size;
};

TEST(MaskPositionAndSize, Table) {
  // Position is the lowest set bit and size the distance through the highest, gaps included:
  // 0x0101 runs from bit 0 to bit 8, so its size is 9.
  const mask_case cases[] = {
      {0, 0, 0},           {0xF800, 11, 5},        {0x07E0, 5, 6}, {0x001F, 0, 5},
      {0x80000000, 31, 1}, {0xFFFFFFFF, 0, 32},    {0x0101, 0, 9},  {0xFF000000, 24, 8},
  };
  for (const auto& c : cases) {
    // The marker values prove that both outputs are written, even for an empty mask.
    u8 position = 0xEE;
    u8 size = 0xEE;
    mask_position_and_size(c.mask, &position, &size);
    EXPECT_EQ(position, c.position) << std::hex << c.mask;
    EXPECT_EQ(size, c.size) << std::hex << c.mask;
  }
}

}  // namespace
}  // namespace boot
