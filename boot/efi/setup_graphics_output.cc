#include <boot/efi/console.h>
#include <boot/efi/gop_modes.h>
#include <boot/efi/graphics.h>
#include <boot/efi/locate_handle.h>
#include <boot/efi/system_table.h>

namespace boot {

EFI_STATUS setup_graphics_output(screen_info* screen, const EFI_GUID* protocol, UINTN size) {
  EFI_BOOT_SERVICES* bs = boot_services();
  void* buffer = nullptr;
  EFI_STATUS status = bs->AllocatePool(EfiLoaderData, size, &buffer);
  if (status != EFI_SUCCESS) return status;
  auto* handles = static_cast<EFI_HANDLE*>(buffer);
  // The listing reports how much of the buffer it filled; a firmware whose
  // list shrank since the probe leaves the rest unwritten.
  status = bs->LocateHandle(locate_by_protocol, protocol, nullptr, &size, handles);
  if (status != EFI_SUCCESS) {
    bs->FreePool(handles);
    return status;
  }

  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = choose_graphics_output(handles, size / sizeof(EFI_HANDLE));
  if (gop == nullptr) {
    bs->FreePool(handles);
    return EFI_NOT_FOUND;
  }
  u32 target = choose_graphics_mode(gop);
  if (target != gop->Mode->Mode && gop->SetMode(gop, target) != EFI_SUCCESS) {
    stub_log("\x01" "3ERROR: Failed to set requested mode\n");
  }
  describe_frame_buffer(screen, gop->Mode);
  bs->FreePool(handles);
  return EFI_SUCCESS;
}

}  // namespace boot
