// Bit layouts of graphics output pixels.
#pragma once

#include <boot/efi/graphics_output.h>
#include <boot/types.h>

namespace boot {

// For matching and ordering modes: the span from the lowest to the highest
// bit of the four masks together (gaps count) for bit-mask modes, 0 when they
// are all zero; 32 for every other format.
u8 pixel_depth_bits(EFI_GRAPHICS_PIXEL_FORMAT format, EFI_PIXEL_BITMASK masks);

// position = lowest set bit, size = highest set bit + 1 - position; both 0
// for a zero mask.
void mask_position_and_size(u32 mask, u8* position, u8* size);

}  // namespace boot
