// The stub's thin wrappers over the firmware's memory services.
//
// Addresses are 32-bit: 64-bit firmware arguments get a zero high half, and
// only the low half of what the firmware returns is kept. None of these
// routines prints anything.
#pragma once

#include <boot/efi/memory_map.h>
#include <boot/efi/status.h>
#include <boot/efi/types.h>

namespace boot {

// The VendorTable of the first configuration table with that GUID, or null.
void* find_config_table(EFI_GUID guid);

// Allocates and fills a snapshot with room for eight descriptors more than
// the firmware reported; with install set it is installed under
// BOOT_MEMORY_MAP_TABLE_GUID (pool type EfiACPIReclaimMemory, else
// EfiLoaderData) and stays installed once filled. Every failure leaves
// nothing allocated and no table behind. The caller owns the record.
[[nodiscard]] EFI_STATUS fetch_memory_map(memory_map_record** record, bool install);

// EfiLoaderData pages that end at or below limit; *address is written only on
// success. A limit below the end of the first page fails with
// EFI_OUT_OF_RESOURCES, as no page fits below it.
[[nodiscard]] EFI_STATUS allocate_pages_below(u32 size, u32* address, u32 limit);

// Gives back such an allocation; size 0 does nothing.
void release_pages(u32 size, u32 address);

// Whole 4 KiB pages covering size bytes.
inline constexpr u32 pages_for(u32 size) { return (size >> 12) + ((size & 0xFFF) != 0 ? 1 : 0); }

}  // namespace boot
