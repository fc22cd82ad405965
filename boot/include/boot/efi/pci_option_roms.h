// Option ROM images of PCI devices, copied for the kernel proper into
// setup_data nodes of type 3.
#pragma once

#include <boot/boot_params.h>
#include <boot/types.h>

namespace boot {

struct __attribute__((packed)) pci_rom_record {
  u64 next;
  u32 type;  // setup_data_pci_rom
  u32 len;   // bytes after these first 16: rom_length + 0x1c
  u16 vendor;
  u16 devid;
  u64 rom_length;
  u32 segment;
  u32 bus;
  u32 device;
  u32 function;
  u8 rom_image[];
};
static_assert(sizeof(pci_rom_record) == 0x2c);
static_assert(offsetof(pci_rom_record, type) == 0x08);
static_assert(offsetof(pci_rom_record, len) == 0x0c);
static_assert(offsetof(pci_rom_record, vendor) == 0x10);
static_assert(offsetof(pci_rom_record, devid) == 0x12);
static_assert(offsetof(pci_rom_record, rom_length) == 0x14);
static_assert(offsetof(pci_rom_record, segment) == 0x1c);
static_assert(offsetof(pci_rom_record, bus) == 0x20);
static_assert(offsetof(pci_rom_record, device) == 0x24);
static_assert(offsetof(pci_rom_record, function) == 0x28);

// ROM images larger than this stay behind.
inline constexpr u64 pci_rom_size_limit = 0x1000000;

// One node per PCI device whose option ROM the firmware holds in memory, in
// handle order at the tail of the setup_data list; each is linked once
// complete. Devices that cannot be read are passed over; never ends the boot.
void collect_pci_option_roms(boot_params* params);

}  // namespace boot
