#include <boot/efi/gop_modes.h>
#include <boot/efi/status.h>
#include <boot/efi/system_table.h>

namespace boot {

bool query_mode_info(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop, u32 mode, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info) {
  UINTN size = 0;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* block = nullptr;
  if (gop->QueryMode(gop, mode, &size, &block) != EFI_SUCCESS) return false;
  *info = *block;
  boot_services()->FreePool(block);
  return true;
}

}  // namespace boot
