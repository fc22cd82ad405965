/*
 * Puts devices on a fake PCI bus, runs collect_pci_option_roms and walks the setup_data list in
 * boot_params to compare its nodes with the devices. New nodes go behind those already in the list
 * and keep one pool allocation per ROM taken, while the handle buffer and the nodes of failed
 * devices have to be freed. The live allocation count therefore shows leaks on the paths tested
 * here.
 */
#include <boot/efi/pci_option_roms.h>
#include <boot/setup_data.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "fake_firmware.h"
#include "fake_pci.h"

namespace boot {
namespace {

using testing::fake_firmware;
using testing::fake_pci_bus;
using testing::fake_pci_device;
using testing::firmware_service;

const setup_data* node_at(u64 address) {
  return reinterpret_cast<const setup_data*>(static_cast<uintptr_t>(address));
}

// The nodes from the head on.
std::vector<const setup_data*> list_of(const boot_params& params) {
  std::vector<const setup_data*> nodes;
  // A zero link ends the list and a zero head means an empty one. The links are plain addresses,
  // so the nodes have to be readable in place.
  for (u64 link = params.protocol_header.setup_data_head; link != 0; link = node_at(link)->next) {
    nodes.push_back(node_at(link));
  }
  return nodes;
}

void expect_rom_node(const setup_data* node, const fake_pci_device& device) {
  // The cast relies on the ROM record starting with the setup_data header.
  auto* rom = reinterpret_cast<const pci_rom_record*>(node);
  EXPECT_EQ(rom->type, 3u);
  // len exceeds the image by a fixed 0x1c bytes, so a ROM of 0x400 bytes gives 0x41c; rom_length
  // below is the image alone.
  EXPECT_EQ(rom->len, device.rom.size() + 0x1c);
  // Vendor and device id are the 16-bit words at offsets 0 and 2 of the PCI configuration space.
  EXPECT_EQ(rom->vendor, device.word(0));
  EXPECT_EQ(rom->devid, device.word(2));
  EXPECT_EQ(rom->rom_length, device.rom.size());
  EXPECT_EQ(rom->segment, device.segment);
  EXPECT_EQ(rom->bus, device.bus);
  EXPECT_EQ(rom->device, device.slot);
  EXPECT_EQ(rom->function, device.function);
  EXPECT_EQ(std::memcmp(rom->rom_image, device.rom.data(), device.rom.size()), 0);
}

// The bus is built from the firmware, so firmware has to be declared first. make_unique zeroes the
// parameters, which gives an empty list to start from.
struct rig {
  fake_firmware firmware;
  fake_pci_bus pci{firmware};
  std::unique_ptr<boot_params> params = std::make_unique<boot_params>();
};

TEST(PciOptionRoms, TwoRomsFollowTheLoadersNodesInHandleOrder) {
  rig r;
  // These nodes live on the stack and are not pool memory, so they do not count among the live
  // allocations below.
  alignas(8) setup_data loader_first{0, 0x10, 0};
  alignas(8) setup_data loader_last{0, 0x11, 0};
  loader_first.next = reinterpret_cast<uintptr_t>(&loader_last);
  r.params->protocol_header.setup_data_head = reinterpret_cast<uintptr_t>(&loader_first);

  auto& display = r.pci.add(0x1234, 0x1111, 0x0300, 0, 2);
  r.pci.give_rom(display, 0x9000, 0x9000);
  r.pci.add(0x8086, 0x100e, 0x0200, 0, 3);  // no ROM
  auto& network = r.pci.add(0x10ec, 0x8139, 0x0200, 5, 1);
  network.segment = 1;
  network.function = 3;
  // The odd length of 0x801 also shows that the image size is kept to the byte and not rounded.
  r.pci.give_rom(network, 0x801, 0x801);  // no 55AA signature: copied all the same

  collect_pci_option_roms(r.params.get());

  auto nodes = list_of(*r.params);
  // Two loader nodes plus two ROMs; the device without a ROM leaves no node.
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0], &loader_first);
  EXPECT_EQ(nodes[1], &loader_last);
  expect_rom_node(nodes[2], display);
  expect_rom_node(nodes[3], network);
  EXPECT_EQ(r.firmware.live_pool_allocations(), 2u) << "the handle buffer is given back";
  EXPECT_TRUE(r.firmware.console_text().empty());
}

TEST(PciOptionRoms, RomSizesThatAreTakenOrLeft) {
  struct size_case {
    const char* label;
    u32 image_bytes;  // 0: no image
    // The size the device reports, set apart from the image so that the two can disagree.
    u64 rom_size;
    bool taken;
  };
  // 16 MiB is the largest size taken. 0x100000200 would look like a harmless 0x200 if it were cut
  // to 32 bits, so the check has to use the full 64-bit size. A size without an image, or an image
  // without a size, counts as no ROM.
  const size_case cases[] = {
      {"a small ROM", 0x200, 0x200, true},
      {"exactly 16 MiB", 0x1000000, 0x1000000, true},
      {"one byte more", 0x1000001, 0x1000001, false},
      {"a size above 4 GiB", 0x200, 0x100000200, false},
      {"size 0 with an image", 0x200, 0, false},
      {"a size without an image", 0, 0x200, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    rig r;
    auto& device = r.pci.add(0x1af4, 0x1000, 0x0200, 0);
    r.pci.give_rom(device, c.image_bytes, c.rom_size);
    collect_pci_option_roms(r.params.get());
    auto nodes = list_of(*r.params);
    ASSERT_EQ(nodes.size(), c.taken ? 1u : 0u);
    if (c.taken) expect_rom_node(nodes[0], device);
    EXPECT_EQ(r.firmware.live_pool_allocations(), c.taken ? 1u : 0u);
  }
}

TEST(PciOptionRoms, ADeviceThatFailsIsSkippedAndTheNextFollows) {
  struct failure_case {
    const char* label;
    void (*spoil)(fake_firmware&, fake_pci_device&);
    const char16_t* message;
  };
  // The pool failure skips one call because the first allocation is the handle buffer and the
  // second is the node of the first device. In the last three cases the node already exists when
  // the error occurs, so it has to be freed before the next device is tried.
  const failure_case cases[] = {
      {"no protocol on the handle", [](fake_firmware&, fake_pci_device& d) { d.handle_fails = true; }, u""},
      {"a null interface", [](fake_firmware&, fake_pci_device& d) { d.null_interface = true; }, u""},
      {"no pool for the node",
       [](fake_firmware& f, fake_pci_device&) { f.fail(firmware_service::allocate_pool, EFI_OUT_OF_RESOURCES, 1); },
       u"EFI stub: ERROR: Failed to allocate memory for 'rom'\r\n"},
      {"vendor id unreadable", [](fake_firmware&, fake_pci_device& d) { d.failing_reads.insert(0); },
       u"EFI stub: ERROR: Failed to read rom->vendor\r\n"},
      {"device id unreadable", [](fake_firmware&, fake_pci_device& d) { d.failing_reads.insert(2); },
       u"EFI stub: ERROR: Failed to read rom->devid\r\n"},
      {"no location", [](fake_firmware&, fake_pci_device& d) { d.location_fails = true; }, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    rig r;
    auto& failing = r.pci.add(0x1af4, 0x1000, 0x0200, 0, 1);
    r.pci.give_rom(failing, 0x400, 0x400);
    // The fault is set before the good device is added and concerns only the first one; the
    // injected pool failure is used up by then too.
    c.spoil(r.firmware, failing);
    auto& good = r.pci.add(0x1af4, 0x1001, 0x0200, 0, 2);
    r.pci.give_rom(good, 0x600, 0x600);
    collect_pci_option_roms(r.params.get());
    auto nodes = list_of(*r.params);
    ASSERT_EQ(nodes.size(), 1u);
    expect_rom_node(nodes[0], good);
    // The one live allocation is the good device's node.
    EXPECT_EQ(r.firmware.live_pool_allocations(), 1u) << "a node left behind";
    EXPECT_EQ(r.firmware.console_text(), c.message);
  }
}

TEST(PciOptionRoms, NoHandleListMeansNoNodes) {
  struct list_case {
    const char* label;
    bool device;
    // Takes the whole rig, since a case may change the firmware, the bus or the boot parameters.
    void (*arrange)(rig&);
    const char16_t* message;
  };
  const list_case cases[] = {
      {"no PCI I/O handles", false, [](rig&) {}, u""},
      {"the size probe fails", true, [](rig& r) { r.pci.fail_size_probe(EFI_DEVICE_ERROR); }, u""},
      {"no pool for the handles", true,
       [](rig& r) { r.firmware.fail(firmware_service::allocate_pool, EFI_OUT_OF_RESOURCES); },
       u"EFI stub: ERROR: Failed to allocate memory for 'pci_handle'\r\n"},
      {"the listing fails", true, [](rig& r) { r.pci.fail_listing(EFI_DEVICE_ERROR); }, u""},
      {"a loader's list above 4 GiB", true,
       [](rig& r) { r.params->protocol_header.setup_data_head = 0x100000000; }, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    rig r;
    c.arrange(r);
    if (c.device) {
      auto& device = r.pci.add(0x1af4, 0x1000, 0x0200, 0);
      r.pci.give_rom(device, 0x400, 0x400);
    }
    // Read after arrange, so that the comparison also covers the case that sets its own head. That
    // head, 0x100000000, has no node behind it, so the list is compared by its head and not
    // walked.
    u64 head = r.params->protocol_header.setup_data_head;
    collect_pci_option_roms(r.params.get());
    EXPECT_EQ(r.params->protocol_header.setup_data_head, head);
    EXPECT_EQ(r.firmware.live_pool_allocations(), 0u);
    EXPECT_EQ(r.firmware.console_text(), c.message);
    // With no handles, the size probe already ends the work and nothing is requested from the
    // pool.
    if (!c.device) {
      EXPECT_TRUE(r.firmware.pool_requests().empty());
    }
  }
}

}  // namespace
}  // namespace boot
