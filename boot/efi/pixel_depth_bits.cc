#include <boot/efi/pixel_layout.h>

namespace boot {

u8 pixel_depth_bits(EFI_GRAPHICS_PIXEL_FORMAT format, EFI_PIXEL_BITMASK masks) {
  if (format != PixelBitMask) return 32;
  u32 all = masks.RedMask | masks.GreenMask | masks.BlueMask | masks.ReservedMask;
  if (all == 0) return 0;
  u32 highest = 31 - static_cast<u32>(__builtin_clz(all));
  u32 lowest = static_cast<u32>(__builtin_ctz(all));
  return static_cast<u8>(highest + 1 - lowest);
}

}  // namespace boot
