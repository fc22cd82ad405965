// The final firmware memory map as the e820 table of boot_params; entries
// beyond the table's 128 go into a setup_data node of type 1.
#pragma once

#include <boot/boot_params.h>
#include <boot/efi/status.h>
#include <boot/setup_data.h>

namespace boot {

// The e820 type of each firmware memory type 0 to 14; higher types have none
// and stay out of the table.
inline constexpr u32 efi_to_e820_type_count = 15;
extern const u8 efi_to_e820_types[efi_to_e820_type_count];

// The pool room an extension needs for a map of `descriptors` entries: its
// header and one entry for each descriptor that may not fit the table.
inline constexpr u32 e820_extension_size(u32 descriptors) {
  return static_cast<u32>(sizeof(setup_data)) + (descriptors - e820_table_capacity) * sizeof(e820_entry);
}

// Reads the map that efi_handoff names and writes e820_table and e820_count.
// A descriptor whose range continues the entry written last with the same
// type widens that entry. When the table overflows, the rest goes into
// extension (extension_size bytes of pool), which is then filled and
// appended to the setup_data list. Without room for every descriptor not yet
// converted the result is EFI_BUFFER_TOO_SMALL: the table then keeps its 128
// entries and nothing is linked. Calls no firmware service.
EFI_STATUS convert_memory_map_to_e820(boot_params* params, setup_data* extension, u32 extension_size);

}  // namespace boot
