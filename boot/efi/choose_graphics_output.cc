#include <boot/efi/console_out_device.h>
#include <boot/efi/gop_modes.h>
#include <boot/efi/status.h>
#include <boot/efi/system_table.h>

namespace boot {

EFI_GRAPHICS_OUTPUT_PROTOCOL* choose_graphics_output(const EFI_HANDLE* handles, u32 count) {
  EFI_BOOT_SERVICES* bs = boot_services();
  EFI_GRAPHICS_OUTPUT_PROTOCOL* chosen = nullptr;
  for (u32 i = 0; i < count; ++i) {
    void* interface = nullptr;
    if (bs->HandleProtocol(handles[i], &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &interface) != EFI_SUCCESS) continue;
    auto* gop = static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL*>(interface);
    if (!pixel_format_usable(gop->Mode->Info->PixelFormat)) continue;
    void* console = nullptr;
    if (bs->HandleProtocol(handles[i], &EFI_CONSOLE_OUT_DEVICE_GUID, &console) == EFI_SUCCESS) return gop;
    if (chosen == nullptr) chosen = gop;
  }
  return chosen;
}

}  // namespace boot
