#include <boot/efi/e820_conversion.h>
#include <boot/efi/memory.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace boot {
namespace {

constexpr u32 stride = 48;  // longer than the standard descriptor, as on real firmware
constexpr u64 MiB = 0x100000;

struct region {
  u32 type;
  u64 start;
  u64 size;
};

struct entry {
  u64 address;
  u64 size;
  u32 type;
  bool operator==(const entry&) const = default;
};

// A map laid out as efi_handoff describes it, converted into a zeroed block.
class Conversion : public ::testing::Test {
 protected:
  void set_map(const std::vector<region>& regions) {
    map.assign(regions.size() * stride, 0xA5);
    for (size_t i = 0; i < regions.size(); ++i) {
      EFI_MEMORY_DESCRIPTOR d{};
      d.Type = regions[i].type;
      d.PhysicalStart = regions[i].start;
      d.NumberOfPages = regions[i].size / efi_page_size;
      std::memcpy(map.data() + i * stride, &d, sizeof(d));
    }
    params->efi_handoff.memory_map = reinterpret_cast<uintptr_t>(map.data());
    params->efi_handoff.memory_map_size = static_cast<u32>(map.size());
    params->efi_handoff.descriptor_size = stride;
  }

  std::vector<entry> table() const {
    std::vector<entry> out;
    for (u32 i = 0; i < params->e820_count; ++i) {
      const e820_entry& e = params->e820_table[i];
      out.push_back({e.address, e.size, e.type});
    }
    return out;
  }

  // Extension room for `entries` entries.
  setup_data* extension_for(u32 entries) {
    extension_buffer.assign(sizeof(setup_data) + entries * sizeof(e820_entry), 0xEE);
    return reinterpret_cast<setup_data*>(extension_buffer.data());
  }

  std::unique_ptr<boot_params> params = std::make_unique<boot_params>();
  std::vector<u8> map;
  std::vector<u8> extension_buffer;
};

// n regions that never merge: each leaves a page-sized gap.
std::vector<region> separate_regions(u32 n) {
  std::vector<region> regions;
  for (u32 i = 0; i < n; ++i) regions.push_back({EfiConventionalMemory, i * 2 * MiB, MiB});
  return regions;
}

TEST_F(Conversion, EveryFirmwareTypeHasItsE820Type) {
  const u32 expected[] = {2, 1, 1, 1, 1, 2, 2, 1, 5, 3, 4, 2, 2, 2, 7};
  std::vector<region> regions;
  for (u32 type = 0; type < 15; ++type) regions.push_back({type, type * 2 * MiB, MiB});
  set_map(regions);
  EXPECT_EQ(convert_memory_map_to_e820(params.get(), nullptr, 0), EFI_SUCCESS);
  ASSERT_EQ(params->e820_count, 15);
  for (u32 type = 0; type < 15; ++type) {
    EXPECT_EQ(params->e820_table[type].type, expected[type]) << "firmware type " << type;
    EXPECT_EQ(params->e820_table[type].address, type * 2 * MiB);
    EXPECT_EQ(params->e820_table[type].size, MiB);
  }
}

TEST_F(Conversion, MergingAndDropping) {
  constexpr u32 conventional = EfiConventionalMemory;
  struct merge_case {
    const char* label;
    std::vector<region> regions;
    std::vector<entry> expected;
  };
  const merge_case cases[] = {
      {"loader, boot services and conventional memory in a row become one entry",
       {{EfiLoaderCode, 0, MiB}, {EfiLoaderData, MiB, MiB}, {EfiBootServicesCode, 2 * MiB, MiB},
        {EfiBootServicesData, 3 * MiB, MiB}, {conventional, 4 * MiB, MiB}},
       {{0, 5 * MiB, 1}}},
      {"a reserved descriptor between them splits the entry",
       {{EfiLoaderCode, 0, MiB}, {EfiReservedMemoryType, MiB, MiB}, {conventional, 2 * MiB, MiB}},
       {{0, MiB, 1}, {MiB, MiB, 2}, {2 * MiB, MiB, 1}}},
      {"runtime code and MMIO merge as reserved",
       {{EfiRuntimeServicesCode, 0, MiB}, {EfiMemoryMappedIO, MiB, MiB}},
       {{0, 2 * MiB, 2}}},
      {"a gap between same-typed descriptors keeps them apart",
       {{conventional, 0, MiB}, {conventional, 2 * MiB, MiB}},
       {{0, MiB, 1}, {2 * MiB, MiB, 1}}},
      {"type 15 and above are left out and their range stays a gap",
       {{conventional, 0, MiB}, {15, MiB, MiB}, {0x70000000, 2 * MiB, MiB}, {0x80000000, 3 * MiB, MiB},
        {conventional, 4 * MiB, MiB}},
       {{0, MiB, 1}, {4 * MiB, MiB, 1}}},
      {"a dropped descriptor leaves the previous entry open for merging",
       {{conventional, 0, MiB}, {15, 8 * MiB, MiB}, {conventional, MiB, MiB}},
       {{0, 2 * MiB, 1}}},
      {"contiguous ranges listed out of address order stay apart",
       {{conventional, MiB, MiB}, {conventional, 0, MiB}},
       {{MiB, MiB, 1}, {0, MiB, 1}}},
      {"only the entry written last is merged into",
       {{conventional, 0, MiB}, {EfiACPIReclaimMemory, 4 * MiB, MiB}, {conventional, MiB, MiB}},
       {{0, MiB, 1}, {4 * MiB, MiB, 3}, {MiB, MiB, 1}}},
      {"ranges above 4 GiB keep their 64-bit addresses and sizes",
       {{conventional, 0x100000000, 0x200000000}, {conventional, 0x300000000, MiB}},
       {{0x100000000, 0x200000000 + MiB, 1}}},
      {"an empty map", {}, {}},
  };
  for (const auto& c : cases) {
    params = std::make_unique<boot_params>();
    set_map(c.regions);
    EXPECT_EQ(convert_memory_map_to_e820(params.get(), nullptr, 0), EFI_SUCCESS) << c.label;
    EXPECT_EQ(table(), c.expected) << c.label;
    EXPECT_EQ(params->protocol_header.setup_data_head, 0u) << c.label;
  }
}

TEST_F(Conversion, AStrideShorterThanADescriptorIsNoMap) {
  set_map(separate_regions(3));
  for (u32 short_stride : {0u, 1u, 39u}) {
    params->efi_handoff.descriptor_size = short_stride;
    params->e820_count = 77;
    EXPECT_EQ(convert_memory_map_to_e820(params.get(), nullptr, 0), EFI_SUCCESS) << short_stride;
    EXPECT_EQ(params->e820_count, 0) << short_stride;
  }
}

TEST_F(Conversion, ExactlyATableFullNeedsNoExtension) {
  set_map(separate_regions(128));
  EXPECT_EQ(convert_memory_map_to_e820(params.get(), nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(params->e820_count, 128);
  EXPECT_EQ(params->protocol_header.setup_data_head, 0u);
  EXPECT_EQ(params->e820_table[127].address, 127 * 2 * MiB);
}

TEST_F(Conversion, MergingIntoTheLastTableEntryNeedsNoRoom) {
  auto regions = separate_regions(128);
  regions.push_back({EfiBootServicesData, 127 * 2 * MiB + MiB, MiB});
  set_map(regions);
  EXPECT_EQ(convert_memory_map_to_e820(params.get(), nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(params->e820_count, 128);
  EXPECT_EQ(params->e820_table[127].size, 2 * MiB);
}

TEST_F(Conversion, EntriesBeyond128GoIntoTheExtensionAtTheTail) {
  set_map(separate_regions(130));
  // A loader's node stays in front.
  alignas(8) setup_data loader_node{0, 0x1234, 0};
  params->protocol_header.setup_data_head = reinterpret_cast<uintptr_t>(&loader_node);
  setup_data* extension = extension_for(2);
  EXPECT_EQ(convert_memory_map_to_e820(params.get(), extension, static_cast<u32>(extension_buffer.size())),
            EFI_SUCCESS);
  EXPECT_EQ(params->e820_count, 128);
  EXPECT_EQ(loader_node.next, reinterpret_cast<uintptr_t>(extension));
  EXPECT_EQ(extension->next, 0u);
  EXPECT_EQ(extension->type, setup_data_e820_extension);
  EXPECT_EQ(extension->len, 40u);
  auto* spilled = reinterpret_cast<const e820_entry*>(extension->data);
  EXPECT_EQ(spilled[0].address, 128 * 2 * MiB);
  EXPECT_EQ(spilled[1].address, 129 * 2 * MiB);
  EXPECT_EQ(spilled[1].size, MiB);
  EXPECT_EQ(spilled[1].type, e820_usable);
}

TEST_F(Conversion, AnExtensionWithoutRoomForEveryRemainingDescriptorIsRefused) {
  struct room_case {
    const char* label;
    u32 descriptors;
    bool with_extension;
    u32 room_entries;  // 20-byte entries the extension has room for
    EFI_STATUS expected;
  };
  const room_case cases[] = {
      {"129 entries without an extension", 129, false, 0, EFI_BUFFER_TOO_SMALL},
      {"129 entries, room for none", 129, true, 0, EFI_BUFFER_TOO_SMALL},
      {"129 entries, room for one", 129, true, 1, EFI_SUCCESS},
      {"131 entries, room for two", 131, true, 2, EFI_BUFFER_TOO_SMALL},
      {"131 entries, room for three", 131, true, 3, EFI_SUCCESS},
  };
  for (const auto& c : cases) {
    params = std::make_unique<boot_params>();
    set_map(separate_regions(c.descriptors));
    setup_data* extension = c.with_extension ? extension_for(c.room_entries) : nullptr;
    u32 size = c.with_extension ? static_cast<u32>(extension_buffer.size()) : 0;
    EXPECT_EQ(convert_memory_map_to_e820(params.get(), extension, size), c.expected) << c.label;
    EXPECT_EQ(params->e820_count, 128) << c.label;
    EXPECT_EQ(params->e820_table[127].address, 127 * 2 * MiB) << c.label;
    u64 head = c.expected == EFI_SUCCESS ? reinterpret_cast<uintptr_t>(extension) : 0;
    EXPECT_EQ(params->protocol_header.setup_data_head, head) << c.label;
  }
}

TEST_F(Conversion, RoomIsCountedForDescriptorsThatWouldMerge) {
  // The 130th descriptor would merge into the 129th entry, but room is
  // asked for every descriptor not yet converted.
  auto regions = separate_regions(129);
  regions.push_back({EfiConventionalMemory, 128 * 2 * MiB + MiB, MiB});
  set_map(regions);
  setup_data* extension = extension_for(1);
  EXPECT_EQ(convert_memory_map_to_e820(params.get(), extension, static_cast<u32>(extension_buffer.size())),
            EFI_BUFFER_TOO_SMALL);
  extension = extension_for(2);
  EXPECT_EQ(convert_memory_map_to_e820(params.get(), extension, static_cast<u32>(extension_buffer.size())),
            EFI_SUCCESS);
  EXPECT_EQ(extension->len, 20u);
  EXPECT_EQ(reinterpret_cast<const e820_entry*>(extension->data)[0].size, 2 * MiB);
}

TEST_F(Conversion, AListThatLeadsAbove4GiBIsLeftAlone) {
  set_map(separate_regions(129));
  params->protocol_header.setup_data_head = 0x100000000;
  setup_data* extension = extension_for(1);
  EXPECT_EQ(convert_memory_map_to_e820(params.get(), extension, static_cast<u32>(extension_buffer.size())),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(params->protocol_header.setup_data_head, 0x100000000u);
  EXPECT_EQ(params->e820_count, 128);
}

}  // namespace
}  // namespace boot
