#include <boot/efi/memory_services.h>
#include <boot/efi/system_table.h>

namespace boot {

namespace {

// Room for the descriptors that the snapshot's own allocation (and whatever
// else happens before the map is read) may add.
constexpr u32 spare_descriptors = 8;

}  // namespace

EFI_STATUS fetch_memory_map(memory_map_record** record_out, bool install) {
  EFI_BOOT_SERVICES* bs = boot_services();
  EFI_MEMORY_TYPE pool_type = install ? EfiACPIReclaimMemory : EfiLoaderData;

  UINTN size = 0;
  UINTN key = 0;
  UINTN descriptor_size = 0;
  u32 version = 0;
  if (bs->GetMemoryMap(&size, nullptr, &key, &descriptor_size, &version) != EFI_BUFFER_TOO_SMALL) {
    return EFI_LOAD_ERROR;
  }
  u32 room = size + spare_descriptors * descriptor_size;

  void* pool = nullptr;
  EFI_STATUS status = bs->AllocatePool(pool_type, room + sizeof(memory_map_record), &pool);
  if (status != EFI_SUCCESS) return status;
  auto* record = static_cast<memory_map_record*>(pool);

  if (install) {
    status = bs->InstallConfigurationTable(&BOOT_MEMORY_MAP_TABLE_GUID, record);
    if (status != EFI_SUCCESS) {
      bs->FreePool(record);
      return status;
    }
  }

  record->map_size = room;
  record->buffer_size = room;
  status = bs->GetMemoryMap(&record->map_size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(memory_map_entry(record, 0)),
                            &record->map_key, &record->descriptor_size, &record->descriptor_version);
  if (status != EFI_SUCCESS) {
    if (install) bs->InstallConfigurationTable(&BOOT_MEMORY_MAP_TABLE_GUID, nullptr);
    bs->FreePool(record);
    return status;
  }
  *record_out = record;
  return EFI_SUCCESS;
}

}  // namespace boot
