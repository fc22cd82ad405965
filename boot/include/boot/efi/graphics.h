// The graphics step: a mode chosen by the "video=efifb:" request, set through
// the graphics output protocol and described in screen_info; the resolution
// of a UGA display when no usable graphics output serves.
#pragma once

#include <boot/boot_params.h>
#include <boot/efi/graphics_output.h>
#include <boot/efi/status.h>
#include <boot/efi/text_input.h>
#include <boot/efi/types.h>

namespace boot {

// The graphics step of efi_stub_entry, run once while boot services are up.
// Zeroes screen_info, then fills it from the chosen graphics output, or with
// the UGA resolution, or leaves it zero. Never fails the boot.
void setup_graphics(screen_info* screen);

// protocol is the graphics output GUID, size the byte size of its handle list
// as a first LocateHandle reported it. EFI_SUCCESS once screen_info is filled
// (also after a failed mode set); the status of a failed AllocatePool or
// LocateHandle; EFI_NOT_FOUND when no handle offers a usable graphics output.
[[nodiscard]] EFI_STATUS setup_graphics_output(screen_info* screen, const EFI_GUID* protocol, UINTN size);

// Waits for a key stroke on ConIn or until timeout_us microseconds pass.
// The status of ReadKeyStroke after a key; EFI_TIMEOUT when the time ran out
// first; EFI_UNSUPPORTED without ConIn; or the failing timer service's status.
[[nodiscard]] EFI_STATUS wait_for_key_or_timeout(u32 timeout_us, EFI_INPUT_KEY* key);

}  // namespace boot
