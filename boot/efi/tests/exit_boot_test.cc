#include <boot/efi/exit_boot.h>
#include <boot/efi/memory_map.h>
#include <boot/efi/stub_options.h>
#include <boot/halt.h>
#include <boot/setup_data.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fake_exit_services.h"
#include "fake_firmware.h"
#include "fake_pci.h"

namespace boot {
namespace {

using testing::fake_exit_services;
using testing::fake_firmware;
using testing::fake_pci_bus;
using testing::firmware_service;
using testing::memory_region;
using testing::pool_request;

constexpr u64 MiB = 0x100000;
EFI_HANDLE const image = reinterpret_cast<EFI_HANDLE>(0x1234);

std::vector<memory_region> separate_regions(u32 n) {
  std::vector<memory_region> regions;
  for (u32 i = 0; i < n; ++i) regions.push_back({EfiConventionalMemory, i * 2 * MiB, MiB / efi_page_size});
  return regions;
}

memory_map_record* installed_map(const fake_firmware& firmware) {
  for (const auto& t : firmware.config_tables()) {
    if (t.VendorGuid == BOOT_MEMORY_MAP_TABLE_GUID) return static_cast<memory_map_record*>(t.VendorTable);
  }
  return nullptr;
}

// One firmware with its exit service and a zeroed block.
struct rig {
  ~rig() { stub_options = {}; }
  fake_firmware firmware;
  fake_exit_services exits{firmware};
  std::unique_ptr<boot_params> params = std::make_unique<boot_params>();
};

TEST(ExitBoot, HandsTheFinalMapOverThreeWays) {
  rig r;
  r.firmware.set_memory_map({{EfiConventionalMemory, 0, 0x9F}, {EfiReservedMemoryType, 0x9F000, 0x61},
                             {EfiLoaderData, MiB, 0x100}, {EfiConventionalMemory, 2 * MiB, 0x300}});
  ASSERT_EQ(exit_boot(image, r.params.get()), EFI_SUCCESS);

  ASSERT_EQ(r.exits.exits().size(), 1u);
  EXPECT_EQ(r.exits.exits()[0].image, image);
  EXPECT_TRUE(r.exits.exited());
  EXPECT_EQ(r.firmware.total_calls(), r.exits.calls_at_exit()) << "firmware called after ExitBootServices";

  memory_map_record* map = installed_map(r.firmware);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(r.exits.exits()[0].key, map->map_key);
  EXPECT_EQ(r.firmware.pool_requests().back(), (pool_request{EfiACPIReclaimMemory, map->buffer_size + 20}));
  EXPECT_EQ(r.firmware.live_pool_allocations(), 1u);

  const efi_handoff& h = r.params->efi_handoff;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h.loader_signature), 4), "EL32");
  EXPECT_EQ(h.system_table, reinterpret_cast<uintptr_t>(&r.firmware.system_table()));
  EXPECT_EQ(h.descriptor_size, r.firmware.descriptor_size());
  EXPECT_EQ(h.descriptor_version, 1u);
  EXPECT_EQ(h.memory_map, reinterpret_cast<uintptr_t>(map) + 20);
  EXPECT_EQ(h.memory_map_size, 4 * r.firmware.descriptor_size());
  EXPECT_EQ(h.system_table_high, 0u);
  EXPECT_EQ(h.memory_map_high, 0u);

  EXPECT_EQ(r.params->alt_memory_kb, 0x8000u);
  ASSERT_EQ(r.params->e820_count, 3);
  EXPECT_EQ(r.params->e820_table[0].size, 0x9F000u);
  EXPECT_EQ(r.params->e820_table[1].type, e820_reserved);
  EXPECT_EQ(r.params->e820_table[2].address, MiB);
  EXPECT_EQ(r.params->e820_table[2].size, 4 * MiB);
  EXPECT_EQ(r.params->protocol_header.setup_data_head, 0u);
  EXPECT_TRUE(r.firmware.console_text().empty());
}

TEST(ExitBoot, AStaleKeyIsRetriedOnceWithTheMapReadAgain) {
  rig r;
  r.exits.change_map_before_exit(1);
  ASSERT_EQ(exit_boot(image, r.params.get()), EFI_SUCCESS);
  ASSERT_EQ(r.exits.exits().size(), 2u);
  EXPECT_TRUE(r.exits.exited());
  // Only the map is read between the two exits.
  const auto& log = r.firmware.call_log();
  std::vector<firmware_service> between(log.begin() + r.exits.exits()[0].firmware_calls,
                                        log.begin() + r.exits.exits()[1].firmware_calls);
  EXPECT_EQ(between, std::vector<firmware_service>{firmware_service::get_memory_map});
  EXPECT_EQ(r.firmware.total_calls(), r.exits.calls_at_exit());

  // The handoff and the table come from the map read again, in the same record.
  memory_map_record* map = installed_map(r.firmware);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(r.exits.exits()[1].key, map->map_key);
  EXPECT_EQ(r.params->efi_handoff.memory_map, reinterpret_cast<uintptr_t>(map) + 20);
  EXPECT_EQ(r.params->efi_handoff.memory_map_size, 2 * r.firmware.descriptor_size());
  ASSERT_EQ(r.params->e820_count, 2);
  EXPECT_EQ(r.params->e820_table[1].address, 0x200000000u);
}

TEST(ExitBoot, FailuresBeforeAnyExitCallAreReturned) {
  struct failure_case {
    const char* label;
    void (*arrange)(rig&);
    EFI_STATUS expected;
  };
  const failure_case cases[] = {
      {"the size probe answers success",
       [](rig& r) { r.firmware.fail(firmware_service::get_memory_map, EFI_SUCCESS); }, EFI_UNSUPPORTED},
      {"the size probe fails",
       [](rig& r) { r.firmware.fail(firmware_service::get_memory_map, EFI_DEVICE_ERROR); }, EFI_DEVICE_ERROR},
      {"the final snapshot cannot be taken",
       [](rig& r) { r.firmware.fail(firmware_service::get_memory_map, EFI_DEVICE_ERROR, 1); }, EFI_LOAD_ERROR},
      {"no pool for the extension",
       [](rig& r) {
         r.firmware.set_memory_map(separate_regions(121));
         r.firmware.fail(firmware_service::allocate_pool, EFI_OUT_OF_RESOURCES);
       },
       EFI_OUT_OF_RESOURCES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    rig r;
    c.arrange(r);
    EXPECT_EQ(exit_boot(image, r.params.get()), c.expected);
    EXPECT_EQ(r.exits.exits().size(), 0u);
    EXPECT_FALSE(r.exits.exited());
    EXPECT_EQ(r.params->e820_count, 0);
    EXPECT_EQ(r.params->alt_memory_kb, 0u);
    EXPECT_TRUE(r.firmware.console_text().empty());
  }
}

// After the first ExitBootServices call the firmware allows nothing but
// GetMemoryMap: no console, no Exit, no pool. A failure can only halt.
TEST(ExitBoot, AFailureAfterAnExitCallHaltsWithoutCallingTheFirmware) {
  struct halt_case {
    const char* label;
    void (*arrange)(rig&);
    u32 exits;
  };
  const halt_case cases[] = {
      {"the map changes again before the retry", [](rig& r) { r.exits.change_map_before_exit(2); }, 2},
      {"ExitBootServices fails otherwise", [](rig& r) { r.exits.fail_next_exit(EFI_DEVICE_ERROR); }, 1},
      {"the map cannot be read again",
       [](rig& r) {
         r.exits.change_map_before_exit(1);
         r.firmware.fail(firmware_service::get_memory_map, EFI_DEVICE_ERROR, 3);
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    rig r;
    c.arrange(r);
    EXPECT_THROW(static_cast<void>(exit_boot(image, r.params.get())), halted);
    ASSERT_EQ(r.exits.exits().size(), c.exits);
    EXPECT_FALSE(r.exits.exited());
    const auto& log = r.firmware.call_log();
    std::vector<firmware_service> after(log.begin() + r.exits.exits()[0].firmware_calls, log.end());
    for (firmware_service service : after) EXPECT_EQ(service, firmware_service::get_memory_map);
    EXPECT_LE(after.size(), 1u);
    EXPECT_TRUE(r.firmware.console_text().empty());
    EXPECT_EQ(r.params->e820_count, 0);
  }
}

TEST(ExitBoot, TheExtensionIsSizedFromTheProbePlusEightSpares) {
  struct size_case {
    u32 descriptors;
    u32 extension;  // 0: none
  };
  const size_case cases[] = {{120, 0}, {121, 36}, {129, 196}, {200, 1616}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.descriptors);
    rig r;
    r.firmware.set_memory_map(separate_regions(c.descriptors));
    ASSERT_EQ(exit_boot(image, r.params.get()), EFI_SUCCESS);
    std::vector<pool_request> expected;
    if (c.extension != 0) expected.push_back({EfiLoaderData, c.extension});
    expected.push_back({EfiACPIReclaimMemory, (c.descriptors + 8) * r.firmware.descriptor_size() + 20});
    EXPECT_EQ(r.firmware.pool_requests(), expected);
  }
}

TEST(ExitBoot, EntriesBeyond128EndTheSetupDataList) {
  struct spill_case {
    const char* label;
    u32 descriptors;
    bool loader_node;
    u32 spilled;  // 0: no extension linked
  };
  const spill_case cases[] = {
      {"128 entries fit the table", 128, true, 0},
      {"129 entries behind a loader's node", 129, true, 1},
      {"129 entries on an empty list", 129, false, 1},
      {"135 entries", 135, true, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    rig r;
    r.firmware.set_memory_map(separate_regions(c.descriptors));
    alignas(8) setup_data loader{0, 0x77, 0};
    if (c.loader_node) r.params->protocol_header.setup_data_head = reinterpret_cast<uintptr_t>(&loader);
    ASSERT_EQ(exit_boot(image, r.params.get()), EFI_SUCCESS);
    EXPECT_EQ(r.params->e820_count, 128);
    u64 link = c.loader_node ? loader.next : r.params->protocol_header.setup_data_head;
    if (c.spilled == 0) {
      EXPECT_EQ(link, 0u);
      continue;
    }
    ASSERT_NE(link, 0u);
    auto* extension = reinterpret_cast<setup_data*>(static_cast<uintptr_t>(link));
    EXPECT_EQ(extension->next, 0u);
    EXPECT_EQ(extension->type, 1u);
    EXPECT_EQ(extension->len, 20 * c.spilled);
    auto* last = reinterpret_cast<const e820_entry*>(extension->data) + c.spilled - 1;
    EXPECT_EQ(last->address, (c.descriptors - 1) * 2 * MiB);
  }
}

EFI_STATUS refuse(memory_map_record*, exit_boot_context*) { return EFI_ABORTED; }

u32 callback_calls = 0;
EFI_STATUS refuse_second(memory_map_record*, exit_boot_context*) {
  return ++callback_calls == 2 ? EFI_ABORTED : EFI_SUCCESS;
}

TEST(ExitBootServicesWithRetry, AFailingFirstCallbackGivesTheSnapshotBack) {
  rig r;
  exit_boot_context context = exit_boot_context_for(r.params.get());
  EXPECT_EQ(exit_boot_services_with_retry(image, &context, refuse), EFI_ABORTED);
  EXPECT_TRUE(r.exits.exits().empty());
  EXPECT_EQ(r.firmware.live_pool_allocations(), 0u);
  EXPECT_EQ(installed_map(r.firmware), nullptr) << "table left pointing at freed pool";
}

TEST(ExitBootServicesWithRetry, AFailingSecondCallbackHaltsAndKeepsTheSnapshot) {
  rig r;
  r.exits.change_map_before_exit(1);
  callback_calls = 0;
  exit_boot_context context = exit_boot_context_for(r.params.get());
  EXPECT_THROW(static_cast<void>(exit_boot_services_with_retry(image, &context, refuse_second)), halted);
  EXPECT_EQ(callback_calls, 2u);
  EXPECT_EQ(r.exits.exits().size(), 1u);
  EXPECT_EQ(r.firmware.live_pool_allocations(), 1u);
  EXPECT_NE(installed_map(r.firmware), nullptr);
}

TEST(ExitBootServicesWithRetry, BridgeBusMasteringStopsBeforeTheSnapshotOnlyWhenAsked) {
  for (bool disable : {false, true}) {
    SCOPED_TRACE(disable);
    rig r;
    fake_pci_bus pci{r.firmware};
    auto& bridge = pci.add(0x8086, 0x244e, 0x0604, 1);
    bridge.config[2] = 0x0007;
    stub_options.disable_early_pci_dma = disable;
    ASSERT_EQ(exit_boot(image, r.params.get()), EFI_SUCCESS);
    if (!disable) {
      EXPECT_EQ(pci.locate_calls(), 0u);
      EXPECT_TRUE(bridge.command_writes.empty());
      continue;
    }
    // Only the size probe of exit_boot came before.
    ASSERT_EQ(bridge.command_writes.size(), 1u);
    EXPECT_EQ(bridge.command_writes[0], (std::pair<u16, u32>{0x0003, 1}));
    EXPECT_EQ(r.firmware.live_pool_allocations(), 1u) << "handle buffer not given back";
  }
}

}  // namespace
}  // namespace boot
