#include <boot/efi/console.h>
#include <boot/efi/measured_boot.h>
#include <boot/efi/system_table.h>
#include <boot/efi/tcg2.h>
#include <boot/string.h>

namespace boot {

EFI_STATUS measure_into_pcr(u32 address, u32 size, u32 event_index) {
  EFI_BOOT_SERVICES* bs = boot_services();
  void* interface = nullptr;
  bs->LocateProtocol(&EFI_TCG2_PROTOCOL_GUID, nullptr, &interface);
  if (interface == nullptr) return EFI_UNSUPPORTED;
  auto* tcg2 = static_cast<EFI_TCG2_PROTOCOL*>(interface);

  const measured_event& row = measured_events[event_index];
  u32 record_size = sizeof(tagged_event_record) + row.description_size;
  void* pool = nullptr;
  EFI_STATUS status = bs->AllocatePool(EfiLoaderData, record_size, &pool);
  if (status == EFI_SUCCESS) {
    auto* record = static_cast<tagged_event_record*>(pool);
    record->size = record_size;
    record->header_size = tagged_event_header_size;
    record->header_version = tagged_event_header_version;
    record->pcr_index = row.pcr_index;
    record->event_type = EV_EVENT_TAG;
    record->tagged_event_id = row.event_id;
    record->tagged_event_data_size = row.description_size;
    memcpy(record->tagged_event_data, row.description, row.description_size);
    status = tcg2->HashLogExtendEvent(tcg2, 0, EFI_PHYSICAL_ADDRESS{address}, u64{size}, record);
    bs->FreePool(record);
  }
  if (status != EFI_SUCCESS) {
    stub_log("\x01" "4WARNING: Failed to measure data for event %d: 0x%lx\n", event_index, status);
  }
  return status;
}

}  // namespace boot
