#include <boot/efi/console.h>
#include <boot/efi/pci_handles.h>
#include <boot/efi/pci_io.h>
#include <boot/efi/pci_option_roms.h>
#include <boot/efi/setup_data_list.h>
#include <boot/efi/system_table.h>
#include <boot/string.h>

namespace boot {

namespace {

constexpr u32 rom_record_data_overhead = sizeof(pci_rom_record) - sizeof(setup_data);

// A complete node for the device's ROM, or null.
setup_data* copy_rom(EFI_PCI_IO_PROTOCOL* pci) {
  EFI_BOOT_SERVICES* bs = boot_services();
  if (pci->RomImage == nullptr || pci->RomSize == 0 || pci->RomSize > pci_rom_size_limit) return nullptr;
  u32 rom_size = static_cast<u32>(pci->RomSize);

  void* pool = nullptr;
  if (bs->AllocatePool(EfiLoaderData, rom_size + sizeof(pci_rom_record), &pool) != EFI_SUCCESS) {
    stub_log("\x01" "3ERROR: Failed to allocate memory for 'rom'\n");
    return nullptr;
  }
  auto* rom = static_cast<pci_rom_record*>(pool);
  memset(rom, 0, sizeof(pci_rom_record));
  rom->type = setup_data_pci_rom;
  rom->len = rom_size + rom_record_data_overhead;
  rom->rom_length = rom_size;

  u16 word = 0;
  if (pci->Pci.Read(pci, EfiPciIoWidthUint16, pci_vendor_id, 1, &word) != EFI_SUCCESS) {
    stub_log("\x01" "3ERROR: Failed to read rom->vendor\n");
    bs->FreePool(rom);
    return nullptr;
  }
  rom->vendor = word;
  if (pci->Pci.Read(pci, EfiPciIoWidthUint16, pci_device_id, 1, &word) != EFI_SUCCESS) {
    stub_log("\x01" "3ERROR: Failed to read rom->devid\n");
    bs->FreePool(rom);
    return nullptr;
  }
  rom->devid = word;
  UINTN segment, bus, device, function;
  if (pci->GetLocation(pci, &segment, &bus, &device, &function) != EFI_SUCCESS) {
    bs->FreePool(rom);
    return nullptr;
  }
  rom->segment = segment;
  rom->bus = bus;
  rom->device = device;
  rom->function = function;
  memcpy(rom->rom_image, pci->RomImage, rom_size);
  return static_cast<setup_data*>(pool);
}

}  // namespace

void collect_pci_option_roms(boot_params* params) {
  EFI_BOOT_SERVICES* bs = boot_services();
  EFI_HANDLE* handles = nullptr;
  u32 count = 0;
  EFI_STATUS probe = EFI_SUCCESS;
  switch (locate_pci_io_handles(&handles, &count, &probe)) {
    case pci_handle_result::listed:
      break;
    case pci_handle_result::no_memory:
      stub_log("\x01" "3ERROR: Failed to allocate memory for 'pci_handle'\n");
      return;
    case pci_handle_result::first_lookup:
    case pci_handle_result::second_lookup:
      return;
  }

  setup_data* tail = nullptr;
  if (find_setup_data_tail(params, &tail)) {
    for (u32 i = 0; i < count; ++i) {
      void* interface = nullptr;
      if (bs->HandleProtocol(handles[i], &EFI_PCI_IO_PROTOCOL_GUID, &interface) != EFI_SUCCESS || interface == nullptr) {
        continue;
      }
      setup_data* node = copy_rom(static_cast<EFI_PCI_IO_PROTOCOL*>(interface));
      if (node == nullptr) continue;
      link_setup_data(params, tail, node);
      tail = node;
    }
  }
  bs->FreePool(handles);
}

}  // namespace boot
