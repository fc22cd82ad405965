#include <boot/efi/gop_modes.h>
#include <boot/efi/status.h>
#include <boot/efi/system_table.h>
#include <boot/string.h>

namespace boot {

// The firmware says how many bytes its block holds: a shorter one leaves the
// fields it lacks zero, a longer one is read no further than ours.
bool query_mode_info(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop, u32 mode, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info) {
  UINTN size = 0;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* block = nullptr;
  if (gop->QueryMode(gop, mode, &size, &block) != EFI_SUCCESS || block == nullptr) return false;
  memset(info, 0, sizeof(*info));
  memcpy(info, block, size < sizeof(*info) ? size : sizeof(*info));
  boot_services()->FreePool(block);
  return true;
}

}  // namespace boot
