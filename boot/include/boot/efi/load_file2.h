// The load-file protocol through which a boot manager hands over a file that
// is not an image, such as the initial RAM disk.
#pragma once

#include <boot/efi/device_path.h>
#include <boot/efi/types.h>

namespace boot {

inline constexpr EFI_GUID EFI_LOAD_FILE2_PROTOCOL_GUID = {
    0x4006c0c1, 0xfcb3, 0x403e, {0x99, 0x6d, 0x4a, 0x6c, 0x87, 0x24, 0xe0, 0x6d}};

struct EFI_LOAD_FILE2_PROTOCOL {
  // A null buffer or one smaller than *buffer_size: EFI_BUFFER_TOO_SMALL and
  // the size needed in *buffer_size.
  EFI_STATUS(EFIAPI* LoadFile)
  (EFI_LOAD_FILE2_PROTOCOL* self, EFI_DEVICE_PATH_PROTOCOL* file_path, bool boot_policy, UINTN* buffer_size,
   void* buffer);
};
static_assert(sizeof(EFI_LOAD_FILE2_PROTOCOL) == 4);

}  // namespace boot
