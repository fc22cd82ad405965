#include <boot/efi/e820_conversion.h>
#include <boot/efi/exit_boot.h>
#include <boot/efi/system_table.h>

namespace boot {

namespace {

// The same spare descriptors that the final snapshot makes room for.
constexpr u32 spare_descriptors = 8;
constexpr u32 alt_memory_kb_on_efi = 0x8000;

}  // namespace

EFI_STATUS exit_boot(EFI_HANDLE image, boot_params* params) {
  EFI_BOOT_SERVICES* bs = boot_services();
  UINTN size = 0;
  UINTN key = 0;
  UINTN descriptor_size = 0;
  u32 version = 0;
  EFI_STATUS status = bs->GetMemoryMap(&size, nullptr, &key, &descriptor_size, &version);
  if (status == EFI_SUCCESS) return EFI_UNSUPPORTED;
  if (status != EFI_BUFFER_TOO_SMALL) return status;

  u32 descriptors = descriptor_size == 0 ? 0 : size / descriptor_size;
  setup_data* extension = nullptr;
  u32 extension_size = 0;
  if (descriptors + spare_descriptors > e820_table_capacity) {
    extension_size = e820_extension_size(descriptors + spare_descriptors);
    void* pool = nullptr;
    status = bs->AllocatePool(EfiLoaderData, extension_size, &pool);
    if (status != EFI_SUCCESS) return status;
    extension = static_cast<setup_data*>(pool);
  }

  exit_boot_context context = exit_boot_context_for(params);
  status = exit_boot_services_with_retry(image, &context, fill_efi_handoff);
  if (status != EFI_SUCCESS) return status;

  // Boot services have ended: nothing below may call the firmware, and a
  // conversion that runs out of room has nobody left to tell.
  params->alt_memory_kb = alt_memory_kb_on_efi;
  static_cast<void>(convert_memory_map_to_e820(params, extension, extension_size));
  return EFI_SUCCESS;
}

}  // namespace boot
