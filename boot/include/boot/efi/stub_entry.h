// The UEFI road's entries and its boot sequence: from the firmware (or a
// loader under it) to the jump into the kernel proper.
#pragma once

#include <boot/boot_params.h>
#include <boot/efi/dxe_services.h>
#include <boot/efi/loaded_image.h>
#include <boot/efi/memory_attribute.h>
#include <boot/efi/status.h>
#include <boot/efi/system_table.h>
#include <boot/efi/types.h>

extern "C" {
// The PE entry point: builds the block and the command line from the load
// options, then runs efi_stub_entry.
[[noreturn]] void EFIAPI pe_image_entry(boot::EFI_HANDLE image, boot::EFI_SYSTEM_TABLE* table);
// The 32-bit hand-over entry: a loader's own block, command line and all.
[[noreturn]] void EFIAPI handover_entry(boot::EFI_HANDLE image, boot::EFI_SYSTEM_TABLE* table,
                                        boot::boot_params* params);
}

namespace boot {

// Set by pe_image_entry only; null on the hand-over road.
extern EFI_LOADED_IMAGE_PROTOCOL* stub_loaded_image;
// Null when the configuration table has none or its signature is wrong.
extern EFI_DXE_SERVICES* dxe_services;
// Null when the firmware offers none.
extern EFI_MEMORY_ATTRIBUTE_PROTOCOL* memory_attribute_protocol;

// Options that make the placement take the first fitting slot, because they
// describe memory the firmware map does not.
inline constexpr u32 placement_override_count = 4;
inline constexpr u32 placement_override_name_size = 14;
extern const char placement_override_names[placement_override_count][placement_override_name_size];
// The first row whose name starts the line or follows white space at its
// first occurrence; null when none, or no command line.
extern const char* placement_override_option;

// Every step of the road in order; jumps to the kernel proper or exits to the
// firmware with the failing status.
[[noreturn]] void efi_stub_entry(EFI_HANDLE image, EFI_SYSTEM_TABLE* table, boot_params* params);

// Exit with no exit data.
[[noreturn]] void exit_to_firmware(EFI_HANDLE image, EFI_STATUS status);

// The decoder's failure callback: a warning, and back to unpack_kernel.
void report_decompress_failure(const char* message);

// Marks the pages over [start, start + size) read-only and executable through
// the memory-attribute protocol, or resets protected system memory there to
// write-back through the DXE services. Only the protocol route fails.
[[nodiscard]] EFI_STATUS make_range_executable(u32 start, u32 size);

// The first row of placement_override_names that counts on cmdline (may be null).
const char* find_placement_override(const char* cmdline);

// Clears the image's zero-initialised area, the first thing either entry does.
void clear_zero_initialised_area();

// Jumps to entry with ESI = params, in the state the firmware left.
[[noreturn]] void enter_kernel_proper(u32 entry, boot_params* params);

}  // namespace boot
