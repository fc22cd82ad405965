/*
 * Runs fetch_memory_map and the descriptor walk against a fake firmware whose map, stride and
 * failures are arranged before the call. A successful fetch is judged by the record's header, the
 * regions read back out of it and the firmware's log of requests; a failed one by the caller's
 * pointer, the pool and the configuration tables, which must end up as they began. The fetch goes
 * through probe, pool allocation, optional installation and read, and the failure table stops it
 * at one of those steps.
 */
#include <boot/efi/memory_services.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_firmware.h"

namespace boot {
namespace {

using testing::fake_firmware;
using testing::firmware_service;
using testing::memory_region;

// The last region starts above 4 GiB and has only the top attribute bit set, so a reader that cut
// either field to 32 bits would fail the comparison.
const std::vector<memory_region> three_regions = {
    {EfiLoaderCode, 0x100000, 0x10, 0xF},
    {EfiConventionalMemory, 0x1000000, 0x8000, EFI_MEMORY_MORE_RELIABLE},
    {EfiACPIReclaimMemory, 0x1'2345'6000, 3, 0x8000000000000000},
};

std::vector<memory_region> regions_of(memory_map_record* record) {
  std::vector<memory_region> regions;
  for (u32 i = 0; i < memory_map_entries(record); ++i) {
    EFI_MEMORY_DESCRIPTOR d = read_descriptor(memory_map_entry(record, i));
    regions.push_back({d.Type, d.PhysicalStart, d.NumberOfPages, d.Attribute});
  }
  return regions;
}

TEST(FetchMemoryMap, SnapshotWithEightSpareDescriptors) {
  for (bool install : {false, true}) {
    fake_firmware firmware;
    firmware.set_memory_map(three_regions);
    // A stride of 56 is larger than the 40 bytes of EFI_MEMORY_DESCRIPTOR, so stepping by the
    // structure's size would misread the second entry.
    firmware.set_descriptor_size(56);
    memory_map_record* record = nullptr;
    ASSERT_EQ(fetch_memory_map(&record, install), EFI_SUCCESS);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->buffer_size, 3u * 56 + 8 * 56);
    EXPECT_EQ(record->map_size, 3u * 56);
    EXPECT_EQ(record->descriptor_size, 56u);
    EXPECT_EQ(record->descriptor_version, 1u);
    EXPECT_EQ(record->map_key, firmware.map_key());
    EXPECT_EQ(regions_of(record), three_regions);
    // Header and descriptors share one allocation: 11 * 56 = 616 bytes of descriptors plus 20
    // makes 636. The memory type depends on whether the record will be published as a table.
    std::vector<testing::pool_request> pool = {{install ? EfiACPIReclaimMemory : EfiLoaderData, 11 * 56 + 20}};
    EXPECT_EQ(firmware.pool_requests(), pool);
    EXPECT_EQ(firmware.live_pool_allocations(), 1u);

    auto tables = firmware.config_tables();
    if (install) {
      ASSERT_EQ(tables.size(), 1u);
      EXPECT_TRUE(tables[0].VendorGuid == BOOT_MEMORY_MAP_TABLE_GUID);
      EXPECT_EQ(tables[0].VendorTable, record);
      // Installed before the map is read into it.
      EXPECT_EQ(firmware.call_log(),
                (std::vector<firmware_service>{firmware_service::get_memory_map, firmware_service::allocate_pool,
                                               firmware_service::install_configuration_table,
                                               firmware_service::get_memory_map}));
    } else {
      EXPECT_TRUE(tables.empty());
      EXPECT_TRUE(firmware.installations().empty());
    }
  }
}

TEST(FetchMemoryMap, EightDescriptorsMayAppearMeanwhile) {
  fake_firmware firmware;
  firmware.set_memory_map(three_regions);
  firmware.set_descriptor_size(40);
  // The map grows by eight descriptors between the probe and the read: still fits.
  firmware.grow_map_on_pool_allocation(8);
  memory_map_record* record = nullptr;
  ASSERT_EQ(fetch_memory_map(&record, false), EFI_SUCCESS);
  EXPECT_EQ(record->buffer_size, 11u * 40);
  // Three regions and eight new ones take 11 * 40 = 440 bytes, which fills the buffer to its last
  // byte.
  EXPECT_EQ(record->map_size, 11u * 40);
  EXPECT_EQ(memory_map_entries(record), 11u);
}

struct failure_case {
  const char* label;
  bool install;
  firmware_service service;
  // Calls of the service that go through before the injected status is returned; 1 lets the probe
  // pass and hits the read.
  u32 skip;
  EFI_STATUS injected;
  EFI_STATUS result;
  u32 installations;  // calls of InstallConfigurationTable made
};

TEST(FetchMemoryMap, FailuresLeaveNothingBehind) {
  // The probe is meant to fail for want of room, so even EFI_SUCCESS from it counts as an error
  // and becomes EFI_LOAD_ERROR. Later failures keep their own status. A failed read after
  // installation gives two installations, because the table has to be withdrawn again.
  const failure_case cases[] = {
      {"probe succeeds", false, firmware_service::get_memory_map, 0, EFI_SUCCESS, EFI_LOAD_ERROR, 0},
      {"probe fails otherwise", true, firmware_service::get_memory_map, 0, EFI_DEVICE_ERROR, EFI_LOAD_ERROR, 0},
      {"pool", true, firmware_service::allocate_pool, 0, EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES, 0},
      {"installation", true, firmware_service::install_configuration_table, 0, EFI_OUT_OF_RESOURCES,
       EFI_OUT_OF_RESOURCES, 1},
      {"reading, private", false, firmware_service::get_memory_map, 1, EFI_DEVICE_ERROR, EFI_DEVICE_ERROR, 0},
      {"reading, installed", true, firmware_service::get_memory_map, 1, EFI_DEVICE_ERROR, EFI_DEVICE_ERROR, 2},
  };
  for (const auto& c : cases) {
    fake_firmware firmware;
    firmware.fail(c.service, c.injected, c.skip);
    // A non-null marker also shows up a failure path that clears the caller's pointer.
    memory_map_record* record = reinterpret_cast<memory_map_record*>(0x1234);
    EXPECT_EQ(fetch_memory_map(&record, c.install), c.result) << c.label;
    EXPECT_EQ(record, reinterpret_cast<memory_map_record*>(0x1234)) << c.label;
    EXPECT_EQ(firmware.live_pool_allocations(), 0u) << c.label;
    EXPECT_TRUE(firmware.config_tables().empty()) << c.label;
    EXPECT_EQ(firmware.installations().size(), c.installations) << c.label;
  }
}

TEST(FetchMemoryMap, MapThatOutgrewTheSpareRoom) {
  for (bool install : {false, true}) {
    fake_firmware firmware;
    // Nine new descriptors are one more than the spare room holds, so the read fails and its
    // status reaches the caller without another attempt.
    firmware.grow_map_on_pool_allocation(9);
    memory_map_record* record = nullptr;
    EXPECT_EQ(fetch_memory_map(&record, install), EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(firmware.live_pool_allocations(), 0u);
    EXPECT_TRUE(firmware.config_tables().empty());
    if (install) {
      ASSERT_EQ(firmware.installations().size(), 2u);
      // Installing a null table under the same GUID removes the entry, so no configuration table
      // is left pointing at freed pool memory.
      EXPECT_EQ(firmware.installations()[1].table, nullptr);
      EXPECT_TRUE(firmware.installations()[1].guid == BOOT_MEMORY_MAP_TABLE_GUID);
    }
  }
}

struct walk_case {
  const char* label;
  u32 map_size;
  u32 descriptor_size;
  u32 buffer_size;
  u32 entries;
};

TEST(MemoryMapEntries, OnlyWholeDescriptorsInsideTheBuffer) {
  // An entry counts when its 40 bytes end within both map_size and buffer_size. With 3 * 48 + 39 =
  // 183 bytes a fourth entry would start at 144 and need 184, so 3 remain; with 2 * 48 + 40 = 136
  // the third starts at 96 and just fits. A stride below 40, zero included, gives no entries.
  const walk_case cases[] = {
      {"standard", 3 * 48, 48, 11 * 48, 3},
      {"empty", 0, 48, 8 * 48, 0},
      {"short stride", 3 * 48, 32, 11 * 48, 0},
      {"zero stride", 3 * 48, 0, 11 * 48, 0},
      {"trailing part of a descriptor", 3 * 48 + 39, 48, 11 * 48, 3},
      {"last descriptor ends exactly at map_size", 2 * 48 + 40, 48, 11 * 48, 3},
      {"map_size beyond the buffer", 100 * 48, 48, 4 * 48, 4},
  };
  for (const auto& c : cases) {
    // No descriptors follow this header, so the count has to come from the sizes alone.
    memory_map_record record{c.map_size, c.descriptor_size, 1, 0, c.buffer_size};
    EXPECT_EQ(memory_map_entries(&record), c.entries) << c.label;
  }
}

}  // namespace
}  // namespace boot
