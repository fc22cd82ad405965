// Finding the ACPI root pointer (RSDP) for the kernel proper: a loader's
// value, else the EFI configuration table of an EFI hand-off, else the
// classic scan of the EBDA and the BIOS area.
#pragma once

#include <boot/boot_params.h>
#include <boot/types.h>

namespace boot {

struct efi_guid {
  u32 data1;
  u16 data2;
  u16 data3;
  u8 data4[8];
};
static_assert(sizeof(efi_guid) == 16);

inline constexpr efi_guid acpi_20_table_guid = {0x8868e871, 0xe4f1, 0x11d3, {0xbc, 0x22, 0x00, 0x80, 0xc7, 0x3c, 0x88, 0x81}};
inline constexpr efi_guid acpi_10_table_guid = {0xeb9d2d30, 0x2d88, 0x11d3, {0x9a, 0x16, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};

inline constexpr s32 firmware_64 = 0;
inline constexpr s32 firmware_32 = 1;
inline constexpr s32 firmware_none = 2;

inline constexpr s32 efi_table_invalid = -22;
// The configuration table lies above 4 GiB, out of this decompressor's reach.
inline constexpr s32 efi_table_unreachable = -34;

// Layouts of the firmware's tables that the lookup reads.
inline constexpr u32 efi32_config_count_offset = 0x40;
inline constexpr u32 efi32_config_table_offset = 0x44;
inline constexpr u32 efi64_config_count_offset = 0x68;
inline constexpr u32 efi64_config_table_offset = 0x70;
inline constexpr u32 efi32_config_entry_size = 20;
inline constexpr u32 efi64_config_entry_size = 24;

// firmware_none also when a high half of the hand-off is nonzero.
s32 firmware_kind(const boot_params* block);
u32 efi_system_table(const boot_params* block);
// 0, efi_table_invalid (null output, no system table, no EFI hand-off) or
// efi_table_unreachable.
s32 efi_config_table(const boot_params* block, u32* address, u32* count);
// The table address of the entry with guid, or 0; an entry above 4 GiB ends
// the search with 0.
u32 efi_find_table(const boot_params* block, u32 table, u32 count, const efi_guid& guid);

// Physical address of the RSDP or 0. Halts on an EFI hand-off without system
// table or configuration table.
u64 find_rsdp();

}  // namespace boot
