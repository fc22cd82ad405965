// Leaving the firmware's boot services: the final memory map goes to the
// kernel proper as a configuration table, through efi_handoff and as the
// e820 table.
#pragma once

#include <boot/boot_params.h>
#include <boot/efi/memory_map.h>
#include <boot/efi/status.h>
#include <boot/efi/types.h>

namespace boot {

struct exit_boot_context {
  boot_params* params;
  efi_handoff* handoff;
};
static_assert(sizeof(exit_boot_context) == 8);
static_assert(offsetof(exit_boot_context, handoff) == 4);

// The record lies 4-aligned inside the packed block.
inline exit_boot_context exit_boot_context_for(boot_params* params) {
  auto* handoff = reinterpret_cast<efi_handoff*>(reinterpret_cast<u8*>(params) + offsetof(boot_params, efi_handoff));
  return {params, handoff};
}

// Sees each map that ExitBootServices will be given. It runs when the
// firmware may already be half shut down, so it may only write memory.
using exit_boot_callback = EFI_STATUS (*)(memory_map_record* map, exit_boot_context* context);

// Stops bridge bus mastering when disable_early_pci_dma is set, takes the
// final snapshot (installed under BOOT_MEMORY_MAP_TABLE_GUID), shows it to
// the callback and ends boot services with its key. One EFI_INVALID_PARAMETER
// (a map that changed meanwhile) is answered by re-reading the map into the
// same record and trying once more. Success: boot services have ended and the
// callback has seen the map whose key ended them. A failure status comes only
// from before the first ExitBootServices call; any failure after it halts.
[[nodiscard]] EFI_STATUS exit_boot_services_with_retry(EFI_HANDLE image, exit_boot_context* context,
                                                       exit_boot_callback callback);

// Points efi_handoff ("EL32") at the map; always EFI_SUCCESS.
EFI_STATUS fill_efi_handoff(memory_map_record* map, exit_boot_context* context);

// Ends boot services and writes efi_handoff, alt_memory_kb, e820_table,
// e820_count and, past 128 entries, the extension node. A failure status
// means boot services are still in place and ExitBootServices was never
// called; a failed exit halts instead. Once they have ended the result is
// EFI_SUCCESS: a map that outgrew the extension cannot be reported any more,
// and the table then keeps its first 128 entries (the whole map stays
// available through efi_handoff).
[[nodiscard]] EFI_STATUS exit_boot(EFI_HANDLE image, boot_params* params);

}  // namespace boot
