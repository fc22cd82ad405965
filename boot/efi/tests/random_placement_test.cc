/*
 * Compares allocate_random_placement with a simple model. candidates lists the permitted addresses
 * of a map, place runs the real function on a fresh fake firmware, and expect_every_slot checks
 * that seeds at the slot boundaries lead to the expected address. The seed scales to a slot as
 * seed * n / 2^32, so a given map and seed have one fixed result. The remaining tests look at the
 * firmware requests, the failures and the private memory map snapshot.
 */
#include <boot/efi/random_placement.h>
#include <gtest/gtest.h>

#include <vector>

#include "fake_firmware.h"

namespace boot {
namespace {

using testing::fake_firmware;
using testing::firmware_service;
using testing::memory_region;

constexpr u32 MiB = 0x100000;
constexpr u64 GiB = 0x40000000;
// This is 16 MiB plus 24 KiB, slightly more than one alignment step. A slot at 16 MiB therefore
// ends past 32 MiB, and a region of exactly 16 MiB holds none.
constexpr u32 kernel_size = 0x1006000;

memory_region conventional(u64 start, u64 end, u64 attribute = 0) {
  // end is exclusive. The division drops a partial page, so both bounds should be page-aligned.
  return {EfiConventionalMemory, start, (end - start) / efi_page_size, attribute};
}

struct placement_request {
  u32 size = kernel_size;
  u32 alignment = 16 * MiB;
  u32 minimum = 16 * MiB;
  // The last byte the allocation may use, inclusive: 512 MiB - 1.
  u32 maximum = 0x1FFFFFFF;
};

// Every candidate address, found by trying each aligned address of each
// descriptor in map order.
std::vector<u32> candidates(const std::vector<memory_region>& map, placement_request r) {
  u64 alignment = r.alignment < efi_page_size ? efi_page_size : r.alignment;
  // A minimum of 0 turns into the alignment, which keeps address 0 out of the candidates.
  u64 minimum = r.minimum == 0 ? alignment : r.minimum;
  u64 alloc = (u64{r.size} + efi_page_size - 1) / efi_page_size * efi_page_size;
  bool any_mirrored = false;
  std::vector<std::pair<u32, bool>> found;
  for (const auto& region : map) {
    if (region.type != EfiConventionalMemory || (region.attribute & EFI_MEMORY_HOT_PLUGGABLE)) continue;
    u64 end = region.start + region.pages * efi_page_size;
    // The arithmetic is in 64 bits, so regions above 4 GiB do not wrap around. end is exclusive
    // and may be reached exactly, while the maximum is inclusive, hence the - 1 in the next check.
    for (u64 a = (region.start + alignment - 1) / alignment * alignment; a + alloc <= end; a += alignment) {
      if (a < minimum || a + alloc - 1 > r.maximum) continue;
      bool mirrored = (region.attribute & EFI_MEMORY_MORE_RELIABLE) != 0;
      any_mirrored |= mirrored;
      // The cast loses nothing, because the last byte has just been checked against a 32-bit
      // maximum.
      found.push_back({static_cast<u32>(a), mirrored});
    }
  }
  std::vector<u32> result;
  // A second pass is needed because a mirrored slot may come late in the map. The flag is set by
  // slots and not by regions, so mirrored memory too small for the kernel does not rule out
  // ordinary memory.
  for (auto [address, mirrored] : found) {
    if (mirrored || !any_mirrored) result.push_back(address);
  }
  return result;
}

struct outcome {
  EFI_STATUS status;
  u32 address;
  std::vector<testing::page_request> requests;
  u32 live_pool;
};

// Not page-aligned, so it cannot be mistaken for an allocated address.
constexpr u32 untouched = 0xDEADBEEF;

outcome place(const std::vector<memory_region>& map, u32 seed, placement_request r = {},
              EFI_MEMORY_TYPE type = EfiLoaderCode) {
  // A new firmware for each call keeps an earlier allocation from changing the map that the next
  // seed sees.
  fake_firmware firmware;
  firmware.set_memory_map(map);
  u32 address = untouched;
  EFI_STATUS status = allocate_random_placement(r.size, r.alignment, &address, seed, type, r.minimum, r.maximum);
  return {status, address, firmware.page_requests(), firmware.live_pool_allocations()};
}

// The smallest seed that picks slot k of n.
u32 first_seed_of(u32 k, u32 n) { return static_cast<u32>(((u64{k} << 32) + n - 1) / n); }

void expect_every_slot(const char* label, const std::vector<memory_region>& map, placement_request r = {}) {
  std::vector<u32> slots = candidates(map, r);
  ASSERT_FALSE(slots.empty()) << label;
  u32 n = static_cast<u32>(slots.size());
  auto expect_slot = [&](u32 seed, u32 k) {
    outcome o = place(map, seed, r);
    EXPECT_EQ(o.status, EFI_SUCCESS) << label << " seed " << seed;
    EXPECT_EQ(o.address, slots[k]) << label << " seed " << seed << " slot " << k;
    EXPECT_EQ(o.live_pool, 0u) << label;
  };
  expect_slot(0, 0);
  expect_slot(0xFFFFFFFF, n - 1);
  // Both sides of each boundary are tried. With n = 3 and k = 1 the first seed is 0x55555556:
  // times 3 it is 0x100000002, whose high half is 1, while 0x55555555 times 3 is 0xFFFFFFFF and
  // stays in slot 0.
  for (u32 k = 1; k < n; ++k) {
    expect_slot(first_seed_of(k, n), k);
    expect_slot(first_seed_of(k, n) - 1, k - 1);
  }
}

TEST(RandomPlacement, SlotCountsOfSingleRegions) {
  struct count_case {
    const char* label;
    memory_region region;
    u32 slots;
  };
  // From 16 to 512 MiB the starts are 16, 32 and so on up to 480 MiB, which makes 30; 496 MiB
  // would end 24 KiB past the region. From 17 MiB the first aligned start is 32 MiB, and 48 MiB no
  // longer fits below 64 MiB.
  const count_case cases[] = {
      {"16 to 48 MiB", conventional(16 * MiB, 48 * MiB), 1},
      {"16 to 512 MiB", conventional(16 * MiB, 512 * MiB), 30},
      {"16 to 32 MiB", conventional(16 * MiB, 32 * MiB), 0},
      {"below 16 MiB", conventional(0, 16 * MiB), 0},
      {"above 512 MiB", conventional(512 * MiB, GiB), 0},
      {"0 to 1 GiB", conventional(0, GiB), 30},
      {"unaligned start", conventional(17 * MiB, 64 * MiB), 1},
      {"above 4 GiB", conventional(4 * GiB + 16 * MiB, 4 * GiB + 512 * MiB), 0},
      {"loader data", {EfiLoaderData, 16 * MiB, 0x1F000}, 0},
      {"hot-pluggable", conventional(16 * MiB, 512 * MiB, EFI_MEMORY_HOT_PLUGGABLE), 0},
      {"no pages at 0", {EfiConventionalMemory, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    std::vector<memory_region> map = {c.region};
    // The model is checked against a count worked out by hand first, so that an error in it cannot
    // hide one in the function.
    ASSERT_EQ(candidates(map, {}).size(), c.slots) << c.label;
    if (c.slots == 0) {
      outcome o = place(map, 0x80000000);
      EXPECT_EQ(o.status, EFI_NOT_FOUND) << c.label;
      EXPECT_EQ(o.address, untouched) << c.label;
      // With no slot the function gives up before asking the firmware for pages.
      EXPECT_TRUE(o.requests.empty()) << c.label;
      EXPECT_EQ(o.live_pool, 0u) << c.label;
    } else {
      expect_every_slot(c.label, map);
    }
  }
  EXPECT_EQ(candidates({conventional(16 * MiB, 512 * MiB)}, {}).back(), 480 * MiB);
}

TEST(RandomPlacement, EachSlotOfAMixedMapInMapOrder) {
  std::vector<memory_region> map = {
      {EfiBootServicesData, 0, 0x100},
      conventional(256 * MiB, 320 * MiB),                       // listed first, chosen first
      conventional(16 * MiB, 30 * MiB),                         // too small
      conventional(30 * MiB, 60 * MiB),                         // one slot, at 32 MiB
      {EfiReservedMemoryType, 60 * MiB, 0x1000},
      conventional(64 * MiB, 100 * MiB, EFI_MEMORY_HOT_PLUGGABLE),
      conventional(400 * MiB, 2 * GiB),                         // clipped at the maximum
      conventional(4 * GiB, 5 * GiB),                           // high half set
  };
  // Three at 256, 272 and 288 MiB, one at 32 MiB, and six from 400 to 480 MiB. Slots are numbered
  // in map order and not by address, so seed 0 picks 256 MiB.
  EXPECT_EQ(candidates(map, {}).size(), 3u + 1 + 6);
  expect_every_slot("mixed", map);
}

TEST(RandomPlacement, RegionsAreNotJoinedAcrossDescriptors) {
  // Together the two regions would hold a slot at 16 MiB, but alone they are 14 and 10 MiB long,
  // too short for the kernel.
  std::vector<memory_region> map = {conventional(16 * MiB, 30 * MiB), conventional(30 * MiB, 40 * MiB)};
  outcome o = place(map, 0);
  EXPECT_EQ(o.status, EFI_NOT_FOUND);
  EXPECT_EQ(o.address, untouched);
}

TEST(RandomPlacement, MirroredMemoryWinsWhenItOffersASlot) {
  std::vector<memory_region> with_slot = {
      conventional(16 * MiB, 128 * MiB),
      conventional(128 * MiB, 192 * MiB, EFI_MEMORY_MORE_RELIABLE),
      conventional(192 * MiB, 256 * MiB),
  };
  ASSERT_EQ(candidates(with_slot, {}), (std::vector<u32>{128 * MiB, 144 * MiB, 160 * MiB}));
  expect_every_slot("mirrored", with_slot);

  std::vector<memory_region> without_slot = {
      conventional(16 * MiB, 48 * MiB),
      conventional(48 * MiB, 60 * MiB, EFI_MEMORY_MORE_RELIABLE),
  };
  // The mirrored region is only 12 MiB long and offers no slot. The ordinary region has a single
  // one, so even the highest seed leads to 16 MiB.
  EXPECT_EQ(place(without_slot, 0xFFFFFFFF).address, 16 * MiB);
}

TEST(RandomPlacement, AlignmentMinimumAndMaximum) {
  struct rule_case {
    const char* label;
    std::vector<memory_region> map;
    placement_request request;
    size_t slots;
  };
  // In the maximum case an allocation of 0x2000 bytes at 0x6000 would end at 0x7FFF, one byte past
  // 0x7FFE, so the starts are 0x1000 to 0x5000. In the size case 0x1001 bytes become two pages,
  // which fit at 0x10000 and 0x11000.
  const rule_case cases[] = {
      {"alignment below a page", {conventional(0, 0x10000)}, {0x1000, 1, 0, 0xFFFFFFFF}, 15},
      {"minimum 0 means the alignment", {conventional(0, 0x100000)}, {0x1000, 0x10000, 0, 0xFFFFFFFF}, 15},
      {"size rounded up to pages", {conventional(0x10000, 0x13000)}, {0x1001, 0x1000, 0x10000, 0xFFFFFFFF}, 2},
      {"maximum inside the last slot", {conventional(0, 0x100000)}, {0x2000, 0x1000, 0x1000, 0x7FFE}, 5},
      {"maximum up to 4 GiB", {conventional(0xF0000000, 5 * GiB)}, {kernel_size, 16 * MiB, 16 * MiB, 0xFFFFFFFF}, 15},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(candidates(c.map, c.request).size(), c.slots) << c.label;
    expect_every_slot(c.label, c.map, c.request);
  }
}

TEST(RandomPlacement, AllocatesWholePagesOfTheGivenType) {
  // One byte over kernel_size adds a page and makes 0x1007. The seed is a quarter of the range: 30
  // slots / 4 = 7.5, so slot 7 is chosen, at 128 MiB.
  outcome o = place({conventional(16 * MiB, 512 * MiB)}, 0x40000000, {kernel_size + 1}, EfiLoaderData);
  ASSERT_EQ(o.status, EFI_SUCCESS);
  ASSERT_EQ(o.requests.size(), 1u);
  // The address was already chosen from the map, so the firmware is asked for exactly that one.
  EXPECT_EQ(o.requests[0].type, AllocateAddress);
  EXPECT_EQ(o.requests[0].memory_type, EfiLoaderData);
  EXPECT_EQ(o.requests[0].pages, 0x1007u);
  EXPECT_EQ(o.requests[0].address, u64{o.address});
  EXPECT_EQ(o.address, 16 * MiB + 7 * 16 * MiB);
}

TEST(RandomPlacement, FailuresReturnTheirStatusAndFreeTheSnapshot) {
  std::vector<memory_region> map = {conventional(16 * MiB, 512 * MiB)};
  {
    fake_firmware firmware;
    firmware.set_memory_map(map);
    firmware.fail(firmware_service::allocate_pages, EFI_OUT_OF_RESOURCES);
    u32 address = untouched;
    EXPECT_EQ(allocate_random_placement(kernel_size, 16 * MiB, &address, 0x12345678, EfiLoaderCode, 16 * MiB,
                                        0x1FFFFFFF),
              EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(address, untouched);
    // One call only: a refused slot is not followed by a try at another.
    EXPECT_EQ(firmware.calls(firmware_service::allocate_pages), 1u);
    EXPECT_EQ(firmware.live_pool_allocations(), 0u);
  }
  {
    fake_firmware firmware;
    firmware.set_memory_map(map);
    firmware.fail(firmware_service::allocate_pool, EFI_OUT_OF_RESOURCES);
    u32 address = untouched;
    EXPECT_EQ(allocate_random_placement(kernel_size, 16 * MiB, &address, 1, EfiLoaderCode, 16 * MiB, 0x1FFFFFFF),
              EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(address, untouched);
    // Without memory for the snapshot there are no slots to choose from, so no pages are
    // requested.
    EXPECT_EQ(firmware.calls(firmware_service::allocate_pages), 0u);
  }
}

TEST(RandomPlacement, SnapshotIsPrivateAndNotInstalled) {
  fake_firmware firmware;
  firmware.set_memory_map({conventional(16 * MiB, 512 * MiB)});
  u32 address = 0;
  ASSERT_EQ(allocate_random_placement(kernel_size, 16 * MiB, &address, 0, EfiLoaderCode, 16 * MiB, 0x1FFFFFFF),
            EFI_SUCCESS);
  EXPECT_TRUE(firmware.installations().empty());
  // The snapshot is the first pool request, and its loader data type matches a map fetched without
  // installation.
  EXPECT_EQ(firmware.pool_requests().at(0).type, EfiLoaderData);
  // Seed 0 picks the first slot, so the allocated pages stand at the head of the fake's map, at 16
  // MiB.
  EXPECT_EQ(firmware.memory_map().at(0), (memory_region{EfiLoaderCode, 16 * MiB, kernel_size / efi_page_size}));
}

}  // namespace
}  // namespace boot
