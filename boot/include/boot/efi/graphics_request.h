// What the "video=efifb:" options ask of the graphics step.
#pragma once

#include <boot/efi/graphics_output.h>
#include <boot/types.h>

namespace boot {

enum class graphics_request_kind : u32 {
  none = 0,
  mode_number = 1,
  resolution = 2,
  automatic = 3,
  list = 4,
};

inline constexpr s32 any_pixel_format = -1;

// In the zero-initialised area, so both entries start with no request. Only
// the fields of the current kind are meaningful.
struct graphics_request_record {
  graphics_request_kind kind;
  u32 mode_or_width;  // mode number, or width in pixels
  u32 height;
  s32 pixel_format;  // any_pixel_format, rgb (0) or bgr (1)
  u8 depth;          // as pixel_depth_bits counts; 0 any
};

extern graphics_request_record graphics_request;

}  // namespace boot
