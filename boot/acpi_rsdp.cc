/*
 * Finds the physical address of the ACPI root pointer (RSDP). find_rsdp takes the first hit from
 * an address already in the boot parameters, then the EFI configuration table if the loader left a
 * usable EFI signature, then a scan of low memory; 0 means none was found. It needs
 * current_boot_params to be set, while the EFI helpers work on the block they are given. Tables
 * are read through 32-bit addresses, so a 64-bit pointer with its high half set is treated as out
 * of reach.
 */
#include <boot/acpi_rsdp.h>
#include <boot/console.h>
#include <boot/phys.h>
#include <boot/string.h>

namespace boot {

namespace {

constexpr u32 ebda_segment_address = 0x40E;
constexpr u32 ebda_lowest_segment = 0x40;  // at or below: no EBDA
constexpr u32 ebda_search_length = 0x400;
constexpr u32 bios_area_start = 0xE0000;
constexpr u32 bios_area_end = 0x100000;
constexpr u32 rsdp_step = 16;
constexpr u32 rsdp_v1_length = 20;
constexpr u32 rsdp_v2_length = 36;
constexpr u32 rsdp_revision_offset = 15;

// The sum is kept modulo 256: a structure with a correct checksum byte adds up to 0.
u8 byte_sum(const u8* bytes, u32 length) {
  u8 sum = 0;
  for (u32 i = 0; i < length; ++i) sum = static_cast<u8>(sum + bytes[i]);
  return sum;
}

// The first 20 bytes must sum to 0 in every revision. Above revision 1 the structure is longer,
// and its 36 bytes, the first 20 included, must sum to 0 as well.
bool valid_rsdp(u32 position) {
  const u8* p = phys_ptr<const u8>(position);
  if (strncmp(reinterpret_cast<const char*>(p), "RSD PTR ", 8) != 0) return false;
  if (byte_sum(p, rsdp_v1_length) != 0) return false;
  return p[rsdp_revision_offset] <= 1 || byte_sum(p, rsdp_v2_length) == 0;
}

// Both ranges scanned start above address 0, so a result of 0 can only mean not found. The start
// must be a multiple of 16, since the step keeps its alignment.
u32 scan_for_rsdp(u32 start, u32 end) {
  for (u32 p = start; p < end; p += rsdp_step) {
    if (valid_rsdp(p)) return p;
  }
  return 0;
}

u32 read_u32(u32 address) { return *phys_ptr<const u32>(address); }

u64 rsdp_from_efi(const boot_params* block) {
  if (efi_system_table(block) == 0) fatal_error("EFI support advertised, but unable to locate system table.");
  u32 table;
  u32 count;
  s32 status = efi_config_table(block, &table, &count);
  // An unreachable table is not fatal: 0 sends find_rsdp on to the memory scan.
  if (status == efi_table_unreachable) return 0;
  if (status != 0 || table == 0) fatal_error("EFI config table not found.");
  // The ACPI 2.0 entry is preferred; the 1.0 entry is looked up only when the first search gives
  // 0.
  if (u32 rsdp = efi_find_table(block, table, count, acpi_20_table_guid)) return rsdp;
  return efi_find_table(block, table, count, acpi_10_table_guid);
}

}  // namespace

s32 firmware_kind(const boot_params* block) {
  const efi_handoff& e = block->efi_handoff;
  // An address above 4 GiB cannot be followed here, so it counts as no EFI firmware even if the
  // signature is valid.
  if (e.system_table_high != 0 || e.memory_map_high != 0) return firmware_none;
  if (e.loader_signature == efi_loader_signature_64) return firmware_64;
  if (e.loader_signature == efi_loader_signature_32) return firmware_32;
  return firmware_none;
}

u32 efi_system_table(const boot_params* block) { return block->efi_handoff.system_table; }

s32 efi_config_table(const boot_params* block, u32* address, u32* count) {
  if (address == nullptr || count == nullptr) return efi_table_invalid;
  u32 system_table = efi_system_table(block);
  if (system_table == 0) return efi_table_invalid;
  switch (firmware_kind(block)) {
    case firmware_64:
      // A table above 4 GiB is as far out of reach as a system table there.
      if (read_u32(system_table + efi64_config_table_offset + 4) != 0) return efi_table_unreachable;
      *count = read_u32(system_table + efi64_config_count_offset);
      *address = read_u32(system_table + efi64_config_table_offset);
      return 0;
    case firmware_32:
      *count = read_u32(system_table + efi32_config_count_offset);
      *address = read_u32(system_table + efi32_config_table_offset);
      return 0;
    default:
      return efi_table_invalid;
  }
}

u32 efi_find_table(const boot_params* block, u32 table, u32 count, const efi_guid& guid) {
  s32 kind = firmware_kind(block);
  if (kind == firmware_none || count == 0) return 0;
  u32 entry_size = kind == firmware_64 ? efi64_config_entry_size : efi32_config_entry_size;
  for (u32 i = 0; i < count; ++i) {
    u32 entry = table + i * entry_size;
    // The table pointer follows the 16-byte GUID, so its high half lies at entry + 20. This test
    // comes before the GUID comparison: an entry pointing out of reach ends the search, whichever
    // table it names.
    if (kind == firmware_64 && read_u32(entry + sizeof(efi_guid) + 4) != 0) return 0;
    if (memcmp(phys_ptr<const void>(entry), &guid, sizeof guid) == 0) return read_u32(entry + sizeof(efi_guid));
  }
  return 0;
}

u64 find_rsdp() {
  const boot_params* block = current_boot_params;
  if (block->acpi_rsdp_address != 0) return block->acpi_rsdp_address;

  if (firmware_kind(block) != firmware_none) {
    if (u64 rsdp = rsdp_from_efi(block)) return rsdp;
  }

  u32 ebda_segment = *phys_ptr<const u16>(ebda_segment_address);
  if (ebda_segment > ebda_lowest_segment) {
    // A real-mode segment counts units of 16 bytes: 0x9FC0 becomes 0x9FC00.
    u32 ebda = ebda_segment * 16;
    if (u32 rsdp = scan_for_rsdp(ebda, ebda + ebda_search_length)) return rsdp;
  }
  return scan_for_rsdp(bios_area_start, bios_area_end);
}

}  // namespace boot
