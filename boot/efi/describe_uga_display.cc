#include <boot/efi/gop_modes.h>
#include <boot/efi/locate_handle.h>
#include <boot/efi/pci_io.h>
#include <boot/efi/status.h>
#include <boot/efi/system_table.h>
#include <boot/efi/uga_draw.h>

namespace boot {

namespace {

constexpr u8 efi_frame_buffer_display = 0x70;

struct uga_resolution {
  u32 width = 0;
  u32 height = 0;
};

// The first display on a PCI device that reports its mode, else the first
// display that does.
uga_resolution first_uga_resolution(const EFI_HANDLE* handles, u32 count) {
  EFI_BOOT_SERVICES* bs = boot_services();
  uga_resolution found;
  bool taken_without_pci = false;
  for (u32 i = 0; i < count; ++i) {
    void* interface = nullptr;
    if (bs->HandleProtocol(handles[i], &EFI_UGA_DRAW_PROTOCOL_GUID, &interface) != EFI_SUCCESS) continue;
    auto* uga = static_cast<EFI_UGA_DRAW_PROTOCOL*>(interface);
    // Only the interface counts: a failed lookup leaves it null.
    void* pci_io = nullptr;
    bs->HandleProtocol(handles[i], &EFI_PCI_IO_PROTOCOL_GUID, &pci_io);
    u32 width, height, colour_depth, refresh_rate;
    if (uga->GetMode(uga, &width, &height, &colour_depth, &refresh_rate) != EFI_SUCCESS) continue;
    if (taken_without_pci && pci_io == nullptr) continue;
    found = {width, height};
    if (pci_io != nullptr) break;
    taken_without_pci = true;
  }
  return found;
}

}  // namespace

void describe_uga_display(screen_info* screen) {
  EFI_BOOT_SERVICES* bs = boot_services();
  UINTN size = 0;
  if (bs->LocateHandle(locate_by_protocol, &EFI_UGA_DRAW_PROTOCOL_GUID, nullptr, &size, nullptr) !=
      EFI_BUFFER_TOO_SMALL) {
    return;
  }
  void* buffer = nullptr;
  if (bs->AllocatePool(EfiLoaderData, size, &buffer) != EFI_SUCCESS) return;
  auto* handles = static_cast<EFI_HANDLE*>(buffer);
  if (bs->LocateHandle(locate_by_protocol, &EFI_UGA_DRAW_PROTOCOL_GUID, nullptr, &size, handles) != EFI_SUCCESS) {
    bs->FreePool(handles);
    return;
  }

  uga_resolution r = first_uga_resolution(handles, size / sizeof(EFI_HANDLE));
  if (r.width != 0 || r.height != 0) {
    screen->display_type = efi_frame_buffer_display;
    screen->fb_depth = 32;
    screen->fb_width = static_cast<u16>(r.width);
    screen->fb_height = static_cast<u16>(r.height);
    screen->red_size = 8;
    screen->red_pos = 16;
    screen->green_size = 8;
    screen->green_pos = 8;
    screen->blue_size = 8;
    screen->blue_pos = 0;
    screen->rsvd_size = 8;
    screen->rsvd_pos = 24;
  }
  bs->FreePool(handles);
}

}  // namespace boot
