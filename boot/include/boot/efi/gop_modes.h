// The pieces of setup_graphics_output: which graphics output, which of its
// modes, and what screen_info says about the result.
#pragma once

#include <boot/boot_params.h>
#include <boot/efi/graphics_output.h>
#include <boot/efi/types.h>

namespace boot {

inline bool pixel_format_usable(EFI_GRAPHICS_PIXEL_FORMAT format) { return format <= last_usable_pixel_format; }

// The first usable graphics output on a console output device, else the
// first usable one; null when none of the handles offers one.
EFI_GRAPHICS_OUTPUT_PROTOCOL* choose_graphics_output(const EFI_HANDLE* handles, u32 count);

// Copies mode's information, as many bytes of it as the firmware's block
// holds, into *info and frees the block; false when QueryMode fails or gives
// no block.
bool query_mode_info(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop, u32 mode, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info);

// The mode that graphics_request asks for, the current one when it asks for
// none it can have (with the message that says why). A "list" request prints
// the table and waits for a key first.
u32 choose_graphics_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop);

// The mode table of a "list" request, then the wait for a key.
void list_graphics_modes(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop);

// screen_info's frame-buffer fields from the current mode.
void describe_frame_buffer(screen_info* screen, const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE* mode);

// The UGA resolution, when a UGA display reports one.
void describe_uga_display(screen_info* screen);

}  // namespace boot
