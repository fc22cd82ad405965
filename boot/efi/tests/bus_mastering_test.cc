#include <boot/efi/bus_mastering.h>
#include <gtest/gtest.h>

#include <vector>

#include "fake_firmware.h"
#include "fake_pci.h"

namespace boot {
namespace {

using testing::fake_firmware;
using testing::fake_pci_bus;
using testing::fake_pci_device;
using testing::firmware_service;

constexpr u32 command_word = 4 / 2;

TEST(BusMastering, DisconnectsOffBusZeroExceptDisplaysAndStopsEveryBridge) {
  fake_firmware firmware;
  fake_pci_bus pci{firmware};
  auto& host_bridge_bus0 = pci.add(0x8086, 0x1237, 0x0600, 0);
  auto& pci_bridge_bus0 = pci.add(0x8086, 0x244e, 0x0604, 0);
  auto& network_bus3 = pci.add(0x10ec, 0x8139, 0x0200, 3);
  auto& vga_bus3 = pci.add(0x1234, 0x1111, 0x0300, 3);
  auto& idle_bridge_bus2 = pci.add(0x8086, 0x244e, 0x0604, 2);
  auto& busy_bridge_bus2 = pci.add(0x8086, 0x244e, 0x0604, 2, 1);
  network_bus3.config[command_word] = 0x0007;
  pci_bridge_bus0.config[command_word] = 0x0106;
  idle_bridge_bus2.config[command_word] = 0x0003;
  busy_bridge_bus2.config[command_word] = 0xFFFF;

  stop_bridge_bus_mastering();

  EXPECT_EQ(pci.disconnected(), (std::vector<EFI_HANDLE>{network_bus3.handle(), idle_bridge_bus2.handle(),
                                                         busy_bridge_bus2.handle()}));
  EXPECT_TRUE(host_bridge_bus0.command_writes.empty());
  EXPECT_TRUE(network_bus3.command_writes.empty()) << "only bridges lose bus mastering";
  EXPECT_TRUE(vga_bus3.command_writes.empty());
  EXPECT_TRUE(idle_bridge_bus2.command_writes.empty()) << "bit already clear: no write";
  EXPECT_EQ(pci_bridge_bus0.word(4), 0x0102);
  EXPECT_EQ(busy_bridge_bus2.word(4), 0xFFFB);
  EXPECT_EQ(firmware.live_pool_allocations(), 0u);
  EXPECT_TRUE(firmware.console_text().empty());
}

TEST(BusMastering, ADeviceThatCannotBeReadIsPassedOver) {
  struct skip_case {
    const char* label;
    void (*spoil)(fake_pci_device&);
    bool disconnected;
    bool stopped;
  };
  const skip_case cases[] = {
      {"no protocol on the handle", [](fake_pci_device& d) { d.handle_fails = true; }, false, false},
      {"a null interface", [](fake_pci_device& d) { d.null_interface = true; }, false, false},
      {"no location: the bridge still stops", [](fake_pci_device& d) { d.location_fails = true; }, false, true},
      {"class word unreadable", [](fake_pci_device& d) { d.failing_reads.insert(0x0A); }, false, false},
      {"command register unreadable", [](fake_pci_device& d) { d.failing_reads.insert(0x04); }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake_firmware firmware;
    fake_pci_bus pci{firmware};
    auto& bridge = pci.add(0x8086, 0x244e, 0x0604, 1);
    bridge.config[command_word] = 0x0004;
    c.spoil(bridge);
    auto& other = pci.add(0x8086, 0x244e, 0x0604, 1, 1);
    other.config[command_word] = 0x0004;
    stop_bridge_bus_mastering();
    EXPECT_EQ(pci.disconnected().size(), c.disconnected ? 2u : 1u);
    EXPECT_EQ(bridge.command_writes.size(), c.stopped ? 1u : 0u);
    EXPECT_EQ(other.word(4), 0) << "the next device is still handled";
    EXPECT_TRUE(firmware.console_text().empty());
  }
}

TEST(BusMastering, Failures) {
  struct failure_case {
    const char* label;
    void (*arrange)(fake_firmware&, fake_pci_bus&);
    const char16_t* message;
  };
  const failure_case cases[] = {
      {"no PCI handles", [](fake_firmware&, fake_pci_bus& p) { p.fail_size_probe(EFI_NOT_FOUND); }, u""},
      {"size probe answers success", [](fake_firmware&, fake_pci_bus& p) { p.fail_size_probe(EFI_SUCCESS); }, u""},
      {"size probe fails otherwise", [](fake_firmware&, fake_pci_bus& p) { p.fail_size_probe(EFI_DEVICE_ERROR); },
       u"EFI stub: ERROR: Failed to locate PCI I/O handles'\r\n"},
      {"no pool for the handles",
       [](fake_firmware& f, fake_pci_bus&) { f.fail(firmware_service::allocate_pool, EFI_OUT_OF_RESOURCES); },
       u"EFI stub: ERROR: Failed to allocate memory for 'pci_handle'\r\n"},
      {"listing fails", [](fake_firmware&, fake_pci_bus& p) { p.fail_listing(EFI_DEVICE_ERROR); },
       u"EFI stub: ERROR: Failed to locate PCI I/O handles'\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake_firmware firmware;
    fake_pci_bus pci{firmware};
    auto& bridge = pci.add(0x8086, 0x244e, 0x0604, 1);
    bridge.config[command_word] = 0x0004;
    c.arrange(firmware, pci);
    stop_bridge_bus_mastering();
    EXPECT_EQ(firmware.console_text(), c.message);
    EXPECT_TRUE(bridge.command_writes.empty());
    EXPECT_TRUE(pci.disconnected().empty());
    EXPECT_EQ(firmware.live_pool_allocations(), 0u);
  }
}

TEST(BusMastering, AFailedWriteIsReportedAndTheNextBridgeFollows) {
  fake_firmware firmware;
  fake_pci_bus pci{firmware};
  auto& stuck = pci.add(0x8086, 0x244e, 0x0604, 1);
  auto& next = pci.add(0x8086, 0x244e, 0x0604, 2);
  stuck.config[command_word] = next.config[command_word] = 0x0004;
  stuck.write_fails = true;
  stop_bridge_bus_mastering();
  EXPECT_EQ(firmware.console_text(), u"EFI stub: ERROR: Failed to disable PCI busmastering\r\n");
  EXPECT_EQ(next.word(4), 0);
}

}  // namespace
}  // namespace boot
