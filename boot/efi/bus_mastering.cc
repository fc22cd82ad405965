/*
 * Turns off bus mastering on PCI bridges through the firmware's PCI I/O protocol. It goes over the
 * handles twice: first drivers are disconnected from devices off bus 0, then the bridges lose
 * their bus-master bit. The passes must stay in this order, since a driver shutting its device
 * down may still need DMA through the bridge above it. A handle that cannot be queried is passed
 * over.
 */
#include <boot/efi/bus_mastering.h>
#include <boot/efi/console.h>
#include <boot/efi/pci_handles.h>
#include <boot/efi/pci_io.h>
#include <boot/efi/system_table.h>

namespace boot {

namespace {

EFI_PCI_IO_PROTOCOL* pci_io_of(EFI_HANDLE handle) {
  void* interface = nullptr;
  if (boot_services()->HandleProtocol(handle, &EFI_PCI_IO_PROTOCOL_GUID, &interface) != EFI_SUCCESS) return nullptr;
  return static_cast<EFI_PCI_IO_PROTOCOL*>(interface);
}

bool read_word(EFI_PCI_IO_PROTOCOL* pci, u32 offset, u16* value) {
  return pci->Pci.Read(pci, EfiPciIoWidthUint16, offset, 1, value) == EFI_SUCCESS;
}

// Every driver lets go of devices off bus 0, except of display controllers.
void disconnect_off_bus_zero(EFI_HANDLE handle) {
  EFI_PCI_IO_PROTOCOL* pci = pci_io_of(handle);
  if (pci == nullptr) return;
  UINTN segment, bus, device, function;
  if (pci->GetLocation(pci, &segment, &bus, &device, &function) != EFI_SUCCESS) return;
  u16 class_word;
  if (!read_word(pci, pci_class, &class_word)) return;
  if (bus == 0 || class_word == pci_class_vga) return;
  // Null for the driver and for the child means all of them. The status is not looked at, so the
  // bridge pass runs whatever the outcome.
  boot_services()->DisconnectController(handle, nullptr, nullptr);
}

void stop_bridge(EFI_HANDLE handle) {
  EFI_PCI_IO_PROTOCOL* pci = pci_io_of(handle);
  if (pci == nullptr) return;
  u16 class_word;
  if (!read_word(pci, pci_class, &class_word) || class_word != pci_class_bridge) return;
  u16 command;
  // With the bit already clear there is nothing to write.
  if (!read_word(pci, pci_command, &command) || (command & pci_command_bus_master) == 0) return;
  // Only this bit changes: a command word of 0x0007 becomes 0x0003, so the bridge still decodes
  // I/O and memory.
  command &= static_cast<u16>(~pci_command_bus_master);
  if (pci->Pci.Write(pci, EfiPciIoWidthUint16, pci_command, 1, &command) != EFI_SUCCESS) {
    stub_log("\x01" "3ERROR: Failed to disable PCI busmastering\n");
  }
}

}  // namespace

void stop_bridge_bus_mastering() {
  EFI_HANDLE* handles = nullptr;
  u32 count = 0;
  EFI_STATUS probe = EFI_SUCCESS;
  // The list is used and freed only after `listed`; the other results return early.
  switch (locate_pci_io_handles(&handles, &count, &probe)) {
    case pci_handle_result::listed:
      break;
    case pci_handle_result::first_lookup:
      // Not found just means there are no PCI handles, so it goes unreported.
      if (probe != EFI_SUCCESS && probe != EFI_NOT_FOUND) stub_log("\x01" "3ERROR: Failed to locate PCI I/O handles'\n");
      return;
    case pci_handle_result::no_memory:
      stub_log("\x01" "3ERROR: Failed to allocate memory for 'pci_handle'\n");
      return;
    case pci_handle_result::second_lookup:
      stub_log("\x01" "3ERROR: Failed to locate PCI I/O handles'\n");
      return;
  }
  for (u32 i = 0; i < count; ++i) disconnect_off_bus_zero(handles[i]);
  for (u32 i = 0; i < count; ++i) stop_bridge(handles[i]);
  boot_services()->FreePool(handles);
}

}  // namespace boot
