/*
 * Puts scripted PCI devices behind the fake firmware's handle services. A caller lists handles,
 * gets each device's PCI I/O protocol, and through it reads configuration words, writes the
 * command register or asks for the location. Boot services reach the instance through a file-level
 * pointer, whereas protocol functions recover the device from their self argument. Reads and
 * writes work on the device's own configuration array, so a written command value is read back.
 */
#include "fake_pci.h"

#include <gtest/gtest.h>

namespace boot::testing {

namespace {

fake_pci_bus* current = nullptr;
constexpr EFI_LOCATE_SEARCH_TYPE ByProtocol = 2;

}  // namespace

fake_pci_bus::fake_pci_bus(fake_firmware& firmware) : firmware_(firmware) {
  current = this;
  EFI_BOOT_SERVICES* bs = firmware_.system_table().BootServices;
  // Only this entry is saved, because lookups for other protocols are forwarded to it; the
  // destructor sets the other two to null.
  firmware_handle_protocol_ = bs->HandleProtocol;
  bs->HandleProtocol = handle_protocol;
  bs->LocateHandle = locate_handle;
  bs->DisconnectController = disconnect_controller;
}

fake_pci_bus::~fake_pci_bus() {
  EFI_BOOT_SERVICES* bs = firmware_.system_table().BootServices;
  bs->HandleProtocol = firmware_handle_protocol_;
  bs->LocateHandle = nullptr;
  bs->DisconnectController = nullptr;
  current = nullptr;
}

fake_pci_device& fake_pci_bus::add(u16 vendor, u16 device, u16 class_word, u32 bus, u32 slot) {
  fake_pci_device& d = devices_.emplace_back();
  d.protocol.Pci.Read = config_read;
  d.protocol.Pci.Write = config_write;
  d.protocol.GetLocation = get_location;
  // config holds 16-bit words while register offsets count bytes, hence the halving: offset 2 is
  // word 1.
  d.config[pci_vendor_id / 2] = vendor;
  d.config[pci_device_id / 2] = device;
  d.config[pci_class / 2] = class_word;
  d.bus = bus;
  d.slot = slot;
  return d;
}

// For slot 3 the image starts 3, 10, 17 and wraps at 256. RomSize is set independently of the real
// length, so a test can make the two disagree.
void fake_pci_bus::give_rom(fake_pci_device& device, u32 size, u64 rom_size) {
  device.rom.resize(size);
  for (u32 i = 0; i < size; ++i) device.rom[i] = static_cast<u8>(i * 7 + device.slot);
  // Taken after the resize, which may move the storage; resizing rom later would leave RomImage
  // dangling.
  device.protocol.RomImage = device.rom.empty() ? nullptr : device.rom.data();
  device.protocol.RomSize = rom_size;
}

// Relies on protocol being the first member of fake_pci_device.
fake_pci_device& fake_pci_bus::device_of(EFI_PCI_IO_PROTOCOL* self) { return *reinterpret_cast<fake_pci_device*>(self); }

EFI_STATUS EFIAPI fake_pci_bus::locate_handle(EFI_LOCATE_SEARCH_TYPE search, const EFI_GUID* protocol, void* key,
                                              UINTN* size, EFI_HANDLE* buffer) {
  fake_pci_bus& f = *current;
  // Counts each call, including those for other protocols, so the injected failures hit the first
  // and second call overall, whether or not a buffer is given.
  u32 call = f.locate_calls_++;
  EXPECT_EQ(search, ByProtocol);
  EXPECT_EQ(key, nullptr);
  if (!(*protocol == EFI_PCI_IO_PROTOCOL_GUID)) return EFI_NOT_FOUND;
  if (call == 0 && f.probe_failure_) return *f.probe_failure_;
  if (call == 1 && f.listing_failure_) return *f.listing_failure_;
  if (f.devices_.empty()) return EFI_NOT_FOUND;
  UINTN needed = static_cast<UINTN>(f.devices_.size() * sizeof(EFI_HANDLE));
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  for (auto& d : f.devices_) *buffer++ = d.handle();
  *size = needed;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_pci_bus::handle_protocol(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface) {
  fake_pci_bus& f = *current;
  if (!(*protocol == EFI_PCI_IO_PROTOCOL_GUID)) return f.firmware_handle_protocol_(handle, protocol, interface);
  for (auto& d : f.devices_) {
    if (d.handle() != handle) continue;
    if (d.handle_fails) return EFI_UNSUPPORTED;
    *interface = d.null_interface ? nullptr : &d.protocol;
    return EFI_SUCCESS;
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI fake_pci_bus::disconnect_controller(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child) {
  EXPECT_EQ(driver, nullptr);
  EXPECT_EQ(child, nullptr);
  current->disconnected_.push_back(controller);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_pci_bus::config_read(EFI_PCI_IO_PROTOCOL* self, EFI_PCI_IO_PROTOCOL_WIDTH width, u32 offset,
                                            UINTN count, void* buffer) {
  fake_pci_device& d = device_of(self);
  EXPECT_EQ(width, EfiPciIoWidthUint16);
  EXPECT_EQ(count, 1u);
  // The space is 256 bytes, so 254 is the last offset accepted.
  if (offset >= sizeof(d.config) || offset % 2 != 0) return EFI_INVALID_PARAMETER;
  if (d.failing_reads.count(offset) != 0) return EFI_DEVICE_ERROR;
  *static_cast<u16*>(buffer) = d.word(offset);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_pci_bus::config_write(EFI_PCI_IO_PROTOCOL* self, EFI_PCI_IO_PROTOCOL_WIDTH width, u32 offset,
                                             UINTN count, void* buffer) {
  fake_pci_device& d = device_of(self);
  EXPECT_EQ(width, EfiPciIoWidthUint16);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(offset, pci_command);
  // A failed write is neither recorded nor stored.
  if (d.write_fails) return EFI_DEVICE_ERROR;
  u16 value = *static_cast<u16*>(buffer);
  // The GetMemoryMap count lets a test tell whether the write came before or after the memory map
  // was fetched.
  d.command_writes.push_back({value, current->firmware_.calls(firmware_service::get_memory_map)});
  d.config[offset / 2] = value;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_pci_bus::get_location(EFI_PCI_IO_PROTOCOL* self, UINTN* segment, UINTN* bus, UINTN* device,
                                             UINTN* function) {
  fake_pci_device& d = device_of(self);
  if (d.location_fails) return EFI_DEVICE_ERROR;
  *segment = d.segment;
  *bus = d.bus;
  *device = d.slot;
  *function = d.function;
  return EFI_SUCCESS;
}

}  // namespace boot::testing
