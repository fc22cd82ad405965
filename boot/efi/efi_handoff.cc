#include <boot/efi/exit_boot.h>
#include <boot/efi/system_table.h>

namespace boot {

EFI_STATUS fill_efi_handoff(memory_map_record* map, exit_boot_context* context) {
  efi_handoff* handoff = context->handoff;
  handoff->loader_signature = efi_loader_signature_32;
  handoff->system_table = reinterpret_cast<uintptr_t>(stub_system_table);
  handoff->descriptor_size = map->descriptor_size;
  handoff->descriptor_version = map->descriptor_version;
  handoff->memory_map = reinterpret_cast<uintptr_t>(memory_map_entry(map, 0));
  handoff->memory_map_size = map->map_size;
  handoff->system_table_high = 0;
  handoff->memory_map_high = 0;
  return EFI_SUCCESS;
}

}  // namespace boot
