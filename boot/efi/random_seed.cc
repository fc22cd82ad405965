#include <boot/efi/console.h>
#include <boot/efi/memory_services.h>
#include <boot/efi/random_seed.h>
#include <boot/efi/rng.h>
#include <boot/efi/system_table.h>
#include <boot/string.h>

namespace boot {

namespace {

// The seed bytes begin with the fresh ones and run on past the fixed part.
u8* seed_bytes(random_seed_table* table) { return reinterpret_cast<u8*>(table) + offsetof(random_seed_table, fresh); }

EFI_STATUS fill_fresh_bytes(EFI_RNG_PROTOCOL* rng, u8* bytes) {
  EFI_STATUS status = rng->GetRNG(rng, &EFI_RNG_ALGORITHM_RAW, random_seed_fresh_bytes, bytes);
  if (status == EFI_UNSUPPORTED) status = rng->GetRNG(rng, nullptr, random_seed_fresh_bytes, bytes);
  return status;
}

EFI_STATUS report_failure(EFI_STATUS status, const random_seed_table* previous) {
  if (previous != nullptr) stub_log("\x01" "4WARNING: Retaining bootloader-supplied seed only");
  return status;
}

}  // namespace

EFI_STATUS publish_random_seed() {
  EFI_BOOT_SERVICES* bs = boot_services();
  EFI_RNG_PROTOCOL* rng = nullptr;
  EFI_STATUS status = bs->LocateProtocol(&EFI_RNG_PROTOCOL_GUID, nullptr, reinterpret_cast<void**>(&rng));
  if (status != EFI_SUCCESS) return status;

  auto* previous = static_cast<random_seed_table*>(find_config_table(RANDOM_SEED_TABLE_GUID));
  u32 carried = previous != nullptr && previous->size <= random_seed_carry_limit ? previous->size : 0;
  u32 table_size = sizeof(random_seed_table) + carried;

  void* buffer = nullptr;
  status = bs->AllocatePool(EfiACPIReclaimMemory, table_size, &buffer);
  if (status != EFI_SUCCESS) {
    stub_log("\x01" "4WARNING: Failed to allocate memory for RNG seed.\n");
    return report_failure(status, previous);
  }
  auto* table = static_cast<random_seed_table*>(buffer);

  status = fill_fresh_bytes(rng, table->fresh);
  if (status == EFI_SUCCESS) {
    table->size = random_seed_fresh_bytes + carried;
    if (carried != 0) memcpy(table + 1, seed_bytes(previous), carried);
    status = bs->InstallConfigurationTable(&RANDOM_SEED_TABLE_GUID, table);
  }
  if (status != EFI_SUCCESS) {
    memset(table, 0, table_size);
    bs->FreePool(table);
    stub_log("\x01" "4WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL\n");
    return report_failure(status, previous);
  }

  // The carried bytes now live on in the new table only.
  if (carried != 0) {
    memset(seed_bytes(previous), 0, carried);
    bs->FreePool(previous);
  }
  return EFI_SUCCESS;
}

}  // namespace boot
