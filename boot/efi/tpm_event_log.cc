#include <boot/efi/console.h>
#include <boot/efi/measured_boot.h>
#include <boot/efi/memory_services.h>
#include <boot/efi/system_table.h>
#include <boot/efi/tcg2.h>
#include <boot/string.h>
#include <boot/unaligned.h>

namespace boot {

namespace {

const u8* at(u32 address) { return reinterpret_cast<const u8*>(static_cast<uintptr_t>(address)); }

// Bytes of the events that the final-events table holds. An event whose size
// cannot be computed adds nothing, and neither can any after it.
u32 final_events_size(const u8* log_header) {
  const u8* table = static_cast<const u8*>(find_config_table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID));
  if (table == nullptr) return 0;
  u64 number;
  memcpy(&number, table + final_events_count_at, sizeof(number));
  s32 remaining = static_cast<s32>(static_cast<u32>(number));
  u32 offset = 0;
  for (; remaining > 0; --remaining) {
    u32 size = tcg2_event_size(table + final_events_at + offset, log_header);
    if (size == 0) break;
    offset += size;
  }
  return offset;
}

}  // namespace

void publish_tpm_event_log() {
  EFI_BOOT_SERVICES* bs = boot_services();
  void* interface = nullptr;
  if (bs->LocateProtocol(&EFI_TCG2_PROTOCOL_GUID, nullptr, &interface) != EFI_SUCCESS || interface == nullptr) return;
  auto* tcg2 = static_cast<EFI_TCG2_PROTOCOL*>(interface);

  EFI_PHYSICAL_ADDRESS location = 0;
  EFI_PHYSICAL_ADDRESS last_entry = 0;
  u8 truncated = 0;
  EFI_TCG2_EVENT_LOG_FORMAT format = EFI_TCG2_EVENT_LOG_FORMAT_TCG_2;
  EFI_STATUS status = tcg2->GetEventLog(tcg2, format, &location, &last_entry, &truncated);
  if (status != EFI_SUCCESS || location == 0) {
    format = EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2;
    status = tcg2->GetEventLog(tcg2, format, &location, &last_entry, &truncated);
    if (status != EFI_SUCCESS || location == 0) return;
  }
  u32 log = static_cast<u32>(location);
  u32 last = static_cast<u32>(last_entry);

  u32 log_size = 0;
  if (last != 0) {
    u32 last_size = format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2
                        ? tcg1_event_header_size + load_u32(at(last) + tcg1_event_data_size_at)
                        : tcg2_event_size(at(last), at(log));
    log_size = last + last_size - log;
  }

  // A size that wraps the table's length round could not be allocated whole.
  void* pool = nullptr;
  if (log_size > 0xFFFFFFFF - tpm_event_log_table_overhead ||
      bs->AllocatePool(EfiACPIReclaimMemory, log_size + tpm_event_log_table_overhead, &pool) != EFI_SUCCESS) {
    stub_log("\x01" "3ERROR: Unable to allocate memory for event log\n");
    return;
  }
  auto* table = static_cast<tpm_event_log_table*>(pool);

  u32 final_size = format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 ? final_events_size(at(log)) : 0;
  memset(table, 0, log_size + tpm_event_log_table_overhead);
  table->log_size = log_size;
  table->final_events_size = final_size;
  table->log_format = static_cast<u8>(format);
  memcpy(table->log_bytes, at(log), log_size);

  if (bs->InstallConfigurationTable(&TPM_EVENT_LOG_TABLE_GUID, table) != EFI_SUCCESS) bs->FreePool(table);
}

}  // namespace boot
