#include <boot/efi/gop_modes.h>
#include <boot/efi/graphics.h>
#include <boot/efi/locate_handle.h>
#include <boot/efi/system_table.h>
#include <boot/string.h>

namespace boot {

void setup_graphics(screen_info* screen) {
  memset(screen, 0, sizeof(*screen));
  UINTN size = 0;
  EFI_STATUS status =
      boot_services()->LocateHandle(locate_by_protocol, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, nullptr, &size, nullptr);
  if (status == EFI_BUFFER_TOO_SMALL) status = setup_graphics_output(screen, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, size);
  if (status != EFI_SUCCESS) describe_uga_display(screen);
}

}  // namespace boot
