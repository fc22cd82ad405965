#include <boot/efi/bus_mastering.h>
#include <boot/efi/exit_boot.h>
#include <boot/efi/memory_services.h>
#include <boot/efi/stub_options.h>
#include <boot/efi/system_table.h>
#include <boot/halt.h>

namespace boot {

// Once ExitBootServices has been called, the firmware may have shut down in
// part and allows nothing but GetMemoryMap: neither its console nor Exit can
// carry a failure back, so a failure after that call stops the processor.
EFI_STATUS exit_boot_services_with_retry(EFI_HANDLE image, exit_boot_context* context, exit_boot_callback callback) {
  EFI_BOOT_SERVICES* bs = boot_services();
  if (stub_options.disable_early_pci_dma) stop_bridge_bus_mastering();

  memory_map_record* map = nullptr;
  EFI_STATUS status = fetch_memory_map(&map, true);
  if (status != EFI_SUCCESS) return status;

  status = callback(map, context);
  if (status != EFI_SUCCESS) {
    // The installed table must not point into freed pool.
    bs->InstallConfigurationTable(&BOOT_MEMORY_MAP_TABLE_GUID, nullptr);
    bs->FreePool(map);
    return status;
  }
  status = bs->ExitBootServices(image, map->map_key);
  if (status == EFI_SUCCESS) return status;
  if (status != EFI_INVALID_PARAMETER) halt_forever();

  // The map changed after the snapshot. From here on the firmware may only be
  // asked for its map and for the exit: the spare room of the record serves.
  map->map_size = map->buffer_size;
  status = bs->GetMemoryMap(&map->map_size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(memory_map_entry(map, 0)),
                            &map->map_key, &map->descriptor_size, &map->descriptor_version);
  if (status != EFI_SUCCESS) halt_forever();
  status = callback(map, context);
  if (status != EFI_SUCCESS) halt_forever();
  if (bs->ExitBootServices(image, map->map_key) != EFI_SUCCESS) halt_forever();
  return EFI_SUCCESS;
}

}  // namespace boot
