#include <boot/efi/console.h>
#include <boot/efi/gop_modes.h>
#include <boot/efi/graphics.h>
#include <boot/efi/pixel_layout.h>
#include <boot/efi/system_table.h>

namespace boot {

namespace {

constexpr u32 key_wait_us = 10'000'000;

const char* pixel_format_name(EFI_GRAPHICS_PIXEL_FORMAT format) {
  switch (format) {
    case PixelRedGreenBlueReserved8BitPerColor: return "rgb";
    case PixelBlueGreenRedReserved8BitPerColor: return "bgr";
    case PixelBitMask: return "";
    case PixelBltOnly: return "blt";
    default: return "xxx";
  }
}

}  // namespace

void list_graphics_modes(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop) {
  const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE* mode = gop->Mode;
  stub_log("Available graphics modes are 0-%u\n", mode->MaxMode - 1);
  console_write_utf8("  * = current mode\n  - = unusable mode\n");
  for (u32 i = 0; i < mode->MaxMode; ++i) {
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info;
    if (!query_mode_info(gop, i, &info)) continue;
    // Only bit-mask modes show a depth: a zero with precision 0 prints nothing.
    u8 depth = info.PixelFormat == PixelBitMask ? pixel_depth_bits(info.PixelFormat, info.PixelInformation) : 0;
    stub_log("Mode %3u %c%c: Resolution %ux%u-%s%.0hhu\n", i, i == mode->Mode ? '*' : ' ',
             pixel_format_usable(info.PixelFormat) ? ' ' : '-', info.HorizontalResolution, info.VerticalResolution,
             pixel_format_name(info.PixelFormat), depth);
  }
  console_write_utf8("\nPress any key to continue (or wait 10 seconds)\n");

  EFI_INPUT_KEY key;
  EFI_STATUS status = wait_for_key_or_timeout(key_wait_us, &key);
  if (status != EFI_SUCCESS && status != EFI_TIMEOUT) {
    stub_log("\x01" "3ERROR: Unable to read key, continuing in 10 seconds\n");
    boot_services()->Stall(key_wait_us);
  }
}

}  // namespace boot
