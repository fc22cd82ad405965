// PCI devices for the fake firmware: each handle carries its own PCI I/O
// protocol over a configuration space, a location and an option ROM image,
// with failures injectable per register. LocateHandle, DisconnectController
// and HandleProtocol for the PCI I/O GUID are answered here; HandleProtocol
// for anything else goes on to the fake firmware.
#pragma once

#include <boot/efi/pci_io.h>
#include <boot/efi/status.h>
#include <boot/efi/types.h>

#include <deque>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "fake_firmware.h"

namespace boot::testing {

struct fake_pci_device {
  // First, so that the protocol's address leads back to the device.
  EFI_PCI_IO_PROTOCOL protocol{};
  u16 config[128]{};
  u32 segment = 0;
  u32 bus = 0;
  u32 slot = 0;
  u32 function = 0;
  std::vector<u8> rom;
  std::set<u32> failing_reads;  // configuration offsets
  bool location_fails = false;
  bool write_fails = false;
  bool null_interface = false;
  bool handle_fails = false;
  // Command-register writes with the number of GetMemoryMap calls made
  // before each.
  std::vector<std::pair<u16, u32>> command_writes;

  u16 word(u32 offset) const { return config[offset / 2]; }
  EFI_HANDLE handle() { return this; }
};

class fake_pci_bus {
 public:
  explicit fake_pci_bus(fake_firmware& firmware);
  ~fake_pci_bus();
  fake_pci_bus(const fake_pci_bus&) = delete;
  fake_pci_bus& operator=(const fake_pci_bus&) = delete;

  // Handles are reported in the order devices are added.
  fake_pci_device& add(u16 vendor, u16 device, u16 class_word, u32 bus, u32 slot = 0);
  // Gives the device an option ROM image of size bytes (a counting pattern)
  // and sets RomSize to rom_size.
  void give_rom(fake_pci_device& device, u32 size, u64 rom_size);

  // The first and the second LocateHandle call answer these instead.
  void fail_size_probe(EFI_STATUS status) { probe_failure_ = status; }
  void fail_listing(EFI_STATUS status) { listing_failure_ = status; }

  u32 locate_calls() const { return locate_calls_; }
  const std::vector<EFI_HANDLE>& disconnected() const { return disconnected_; }

 private:
  static fake_pci_device& device_of(EFI_PCI_IO_PROTOCOL* self);
  static EFI_STATUS EFIAPI locate_handle(EFI_LOCATE_SEARCH_TYPE search, const EFI_GUID* protocol, void* key,
                                         UINTN* size, EFI_HANDLE* buffer);
  static EFI_STATUS EFIAPI handle_protocol(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface);
  static EFI_STATUS EFIAPI disconnect_controller(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child);
  static EFI_STATUS EFIAPI config_read(EFI_PCI_IO_PROTOCOL* self, EFI_PCI_IO_PROTOCOL_WIDTH width, u32 offset,
                                       UINTN count, void* buffer);
  static EFI_STATUS EFIAPI config_write(EFI_PCI_IO_PROTOCOL* self, EFI_PCI_IO_PROTOCOL_WIDTH width, u32 offset,
                                        UINTN count, void* buffer);
  static EFI_STATUS EFIAPI get_location(EFI_PCI_IO_PROTOCOL* self, UINTN* segment, UINTN* bus, UINTN* device,
                                        UINTN* function);

  fake_firmware& firmware_;
  decltype(EFI_BOOT_SERVICES::HandleProtocol) firmware_handle_protocol_;
  std::deque<fake_pci_device> devices_;
  std::optional<EFI_STATUS> probe_failure_;
  std::optional<EFI_STATUS> listing_failure_;
  u32 locate_calls_ = 0;
  std::vector<EFI_HANDLE> disconnected_;
};

}  // namespace boot::testing
