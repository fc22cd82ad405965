#include <boot/efi/console.h>
#include <boot/efi/gop_modes.h>
#include <boot/efi/graphics_request.h>
#include <boot/efi/pixel_layout.h>

namespace boot {

namespace {

u32 requested_mode_number(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop) {
  const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE* mode = gop->Mode;
  u32 wanted = graphics_request.mode_or_width;
  if (wanted == mode->Mode) return mode->Mode;
  if (wanted >= mode->MaxMode) {
    stub_log("\x01" "3ERROR: Requested mode is invalid\n");
    return mode->Mode;
  }
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info;
  if (!query_mode_info(gop, wanted, &info)) {
    stub_log("\x01" "3ERROR: Couldn't get mode information\n");
    return mode->Mode;
  }
  if (!pixel_format_usable(info.PixelFormat)) {
    stub_log("\x01" "3ERROR: Invalid PixelFormat\n");
    return mode->Mode;
  }
  return wanted;
}

bool matches_resolution(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info) {
  const graphics_request_record& r = graphics_request;
  return info.HorizontalResolution == r.mode_or_width && info.VerticalResolution == r.height &&
         (r.pixel_format < 0 || r.pixel_format == info.PixelFormat) &&
         (r.depth == 0 || r.depth == pixel_depth_bits(info.PixelFormat, info.PixelInformation));
}

// Another mode than the current one whose information can be read and
// whose format the kernel proper can draw in.
bool other_usable_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop, u32 i, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info) {
  return i != gop->Mode->Mode && query_mode_info(gop, i, info) && pixel_format_usable(info->PixelFormat);
}

u32 matching_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop) {
  const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE* mode = gop->Mode;
  if (matches_resolution(*mode->Info)) return mode->Mode;
  for (u32 i = 0; i < mode->MaxMode; ++i) {
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info;
    if (other_usable_mode(gop, i, &info) && matches_resolution(info)) return i;
  }
  stub_log("\x01" "3ERROR: Couldn't find requested mode\n");
  return mode->Mode;
}

// Most pixels, then most depth; ties keep the earlier candidate.
u32 best_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop) {
  const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE* mode = gop->Mode;
  const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* current = mode->Info;
  u32 best = mode->Mode;
  u32 best_pixels = current->HorizontalResolution * current->VerticalResolution;
  u8 best_depth = pixel_depth_bits(current->PixelFormat, current->PixelInformation);
  for (u32 i = 0; i < mode->MaxMode; ++i) {
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info;
    if (!other_usable_mode(gop, i, &info)) continue;
    u32 pixels = info.HorizontalResolution * info.VerticalResolution;
    u8 depth = pixel_depth_bits(info.PixelFormat, info.PixelInformation);
    if (pixels < best_pixels || (pixels == best_pixels && depth <= best_depth)) continue;
    best = i;
    best_pixels = pixels;
    best_depth = depth;
  }
  return best;
}

}  // namespace

u32 choose_graphics_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop) {
  switch (graphics_request.kind) {
    case graphics_request_kind::mode_number:
      return requested_mode_number(gop);
    case graphics_request_kind::resolution:
      return matching_mode(gop);
    case graphics_request_kind::automatic:
      return best_mode(gop);
    case graphics_request_kind::list:
      list_graphics_modes(gop);
      return gop->Mode->Mode;
    case graphics_request_kind::none:
      break;
  }
  return gop->Mode->Mode;
}

}  // namespace boot
