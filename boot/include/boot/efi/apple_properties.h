// The device properties that Apple firmware holds, copied for the kernel
// proper into a setup_data node of type 5.
#pragma once

#include <boot/boot_params.h>
#include <boot/efi/status.h>
#include <boot/efi/types.h>

namespace boot {

inline constexpr EFI_GUID DEVICE_PROPERTIES_PROTOCOL_GUID = {
    0x91bd12fe, 0xf6c3, 0x44fb, {0xa5, 0xb7, 0x51, 0x22, 0xab, 0x30, 0x3a, 0xe0}};
inline constexpr u32 device_properties_version = 0x10000;

struct device_properties_protocol {
  u32 version;
  void* get;
  void* set;
  void* remove;
  // Copies every property into buffer; EFI_BUFFER_TOO_SMALL with the size
  // needed when buffer is null or *size too small.
  EFI_STATUS(EFIAPI* get_all)(device_properties_protocol* self, void* buffer, u32* size);
};
static_assert(sizeof(device_properties_protocol) == 20);
static_assert(offsetof(device_properties_protocol, get_all) == 16);

// True when the firmware vendor is exactly "Apple".
bool firmware_is_apple();

// On Apple firmware, appends the properties blob exactly as the firmware
// delivers it; a node is linked only when the copy succeeded. Never ends the
// boot.
void collect_apple_properties(boot_params* params);

}  // namespace boot
