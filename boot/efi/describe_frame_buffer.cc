#include <boot/efi/gop_modes.h>
#include <boot/efi/pixel_layout.h>

namespace boot {

namespace {

constexpr u8 efi_frame_buffer_display = 0x70;
constexpr u32 capability_frame_buffer = 1 << 0;
constexpr u32 capability_base_above_4g = 1 << 1;

void set_bit_mask_layout(screen_info* s, const EFI_PIXEL_BITMASK& m, u32 pixels_per_line) {
  mask_position_and_size(m.RedMask, &s->red_pos, &s->red_size);
  mask_position_and_size(m.GreenMask, &s->green_pos, &s->green_size);
  mask_position_and_size(m.BlueMask, &s->blue_pos, &s->blue_size);
  mask_position_and_size(m.ReservedMask, &s->rsvd_pos, &s->rsvd_size);
  s->fb_depth = static_cast<u16>(s->red_size + s->green_size + s->blue_size + s->rsvd_size);
  s->fb_line_length = static_cast<u16>(pixels_per_line * s->fb_depth / 8);
}

void set_byte_layout(screen_info* s, EFI_GRAPHICS_PIXEL_FORMAT format, u32 pixels_per_line) {
  bool red_first = format == PixelRedGreenBlueReserved8BitPerColor;
  s->red_size = s->green_size = s->blue_size = s->rsvd_size = 8;
  s->red_pos = red_first ? 0 : 16;
  s->green_pos = 8;
  s->blue_pos = red_first ? 16 : 0;
  s->rsvd_pos = 24;
  s->fb_depth = 32;
  s->fb_line_length = static_cast<u16>(pixels_per_line * 4);
}

}  // namespace

void describe_frame_buffer(screen_info* screen, const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE* mode) {
  const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info = mode->Info;
  screen->display_type = efi_frame_buffer_display;
  screen->fb_width = static_cast<u16>(info->HorizontalResolution);
  screen->fb_height = static_cast<u16>(info->VerticalResolution);
  screen->fb_base = static_cast<u32>(mode->FrameBufferBase);
  screen->fb_base_high = static_cast<u32>(mode->FrameBufferBase >> 32);
  if (screen->fb_base_high != 0) screen->fb_capabilities |= capability_base_above_4g;
  screen->fb_pages = 1;
  if (info->PixelFormat == PixelBitMask) {
    set_bit_mask_layout(screen, info->PixelInformation, info->PixelsPerScanLine);
  } else {
    set_byte_layout(screen, info->PixelFormat, info->PixelsPerScanLine);
  }
  screen->fb_size = u32{screen->fb_line_length} * screen->fb_height;
  screen->fb_capabilities |= capability_frame_buffer;
}

}  // namespace boot
