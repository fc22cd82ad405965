#include <boot/efi/e820_conversion.h>
#include <boot/efi/memory.h>
#include <boot/efi/memory_map.h>
#include <boot/efi/setup_data_list.h>

namespace boot {

const u8 efi_to_e820_types[efi_to_e820_type_count] = {
    e820_reserved,           // EfiReservedMemoryType
    e820_usable,             // EfiLoaderCode
    e820_usable,             // EfiLoaderData
    e820_usable,             // EfiBootServicesCode
    e820_usable,             // EfiBootServicesData
    e820_reserved,           // EfiRuntimeServicesCode
    e820_reserved,           // EfiRuntimeServicesData
    e820_usable,             // EfiConventionalMemory
    e820_unusable,           // EfiUnusableMemory
    e820_acpi_reclaimable,   // EfiACPIReclaimMemory
    e820_acpi_nvs,           // EfiACPIMemoryNVS
    e820_reserved,           // EfiMemoryMappedIO
    e820_reserved,           // EfiMemoryMappedIOPortSpace
    e820_reserved,           // EfiPalCode
    e820_persistent,         // EfiPersistentMemory
};

EFI_STATUS convert_memory_map_to_e820(boot_params* params, setup_data* extension, u32 extension_size) {
  const efi_handoff& handoff = params->efi_handoff;
  // A stride shorter than a descriptor is no map at all.
  u32 stride = handoff.descriptor_size;
  u32 n = stride < sizeof(EFI_MEMORY_DESCRIPTOR) ? 0 : handoff.memory_map_size / stride;
  const u8* map = reinterpret_cast<const u8*>(static_cast<uintptr_t>(handoff.memory_map));

  EFI_STATUS status = EFI_SUCCESS;
  e820_entry* out = params->e820_table;
  e820_entry* previous = nullptr;
  u32 count = 0;
  for (u32 i = 0; i < n; ++i) {
    EFI_MEMORY_DESCRIPTOR descriptor = read_descriptor(map + i * stride);
    if (descriptor.Type >= efi_to_e820_type_count) continue;
    u32 type = efi_to_e820_types[descriptor.Type];
    u64 size = descriptor.NumberOfPages * efi_page_size;

    if (previous != nullptr && previous->type == type && previous->address + previous->size == descriptor.PhysicalStart) {
      previous->size += size;
      continue;
    }
    if (count == e820_table_capacity) {
      if (extension == nullptr || extension_size < sizeof(setup_data) + (n - i) * sizeof(e820_entry)) {
        status = EFI_BUFFER_TOO_SMALL;
        break;
      }
      out = reinterpret_cast<e820_entry*>(extension->data);
    }
    out->address = descriptor.PhysicalStart;
    out->size = size;
    out->type = type;
    previous = out;
    ++out;
    ++count;
  }

  if (count > e820_table_capacity) {
    extension->next = 0;
    extension->type = setup_data_e820_extension;
    extension->len = (count - e820_table_capacity) * sizeof(e820_entry);
    // Out of reach of a loader's list, the entries beyond 128 are lost.
    if (!append_setup_data(params, extension)) status = EFI_BUFFER_TOO_SMALL;
    count = e820_table_capacity;
  }
  params->e820_count = static_cast<u8>(count);
  return status;
}

}  // namespace boot
