/*
 * Checks the configuration table lookup and the pair that allocates and releases pages below a
 * 32-bit limit, using a fake firmware that records its requests. The allocation tests compare what
 * the firmware was asked for as well as what the caller got back, since rounding of size and limit
 * happens before the call. Allocation and release round the size alike, so a caller hands
 * release_pages the size and address it used for the allocation.
 */
#include <boot/efi/memory_services.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fake_firmware.h"

namespace boot {
namespace {

using testing::fake_firmware;
using testing::firmware_service;

// The three GUIDs differ only at their ends: guid_b in the last byte, guid_c in the top bit of the
// first field. A comparison that skipped either end would return the wrong table.
constexpr EFI_GUID guid_a = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID guid_b = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};
constexpr EFI_GUID guid_c = {0x91111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(FindConfigTable, FirstEntryWithTheWholeGuid) {
  fake_firmware firmware;
  int first = 0;
  int second = 0;
  int other = 0;
  EXPECT_EQ(find_config_table(guid_a), nullptr);
  firmware.add_config_table(guid_b, &other);
  firmware.add_config_table(guid_a, &first);
  firmware.add_config_table(guid_a, &second);
  EXPECT_EQ(find_config_table(guid_a), &first);
  EXPECT_EQ(find_config_table(guid_b), &other);
  EXPECT_EQ(find_config_table(guid_c), nullptr);
  // The lookup reads the system table in memory and calls no firmware service.
  EXPECT_EQ(firmware.total_calls(), 0u);
}

TEST(FindConfigTable, LooksNoFurtherThanTheEntryCount) {
  fake_firmware firmware;
  int table = 0;
  firmware.add_config_table(guid_b, &table);
  firmware.add_config_table(guid_a, &table);
  // The guid_a entry is still in the array behind the count, so a search that ran on would find
  // it.
  firmware.system_table().NumberOfTableEntries = 1;
  EXPECT_EQ(find_config_table(guid_a), nullptr);
}

struct below_case {
  const char* label;
  u32 size;
  u32 limit;
  UINTN pages;
  // The highest address the firmware is expected to be given, inclusive like the limit itself.
  u64 limit_passed;
};

TEST(AllocatePagesBelow, PageAlignedLimitAndWholePages) {
  constexpr u32 base = fake_firmware::arena_base;
  // The limit is lowered to the last byte of a whole page unless it already is one: base + 0x5800
  // lies inside a page and becomes base + 0x4FFF, while base + 0x5FFF stays. Sizes round up, so
  // 4097 bytes take 2 pages, and 0xFFFFFFFF bytes take 0x100000 pages, a sum that would overflow
  // in 32 bits.
  const below_case cases[] = {
      {"4 GiB limit stays", 4096, 0xFFFFFFFF, 1, 0xFFFFFFFF},
      {"2 GiB limit", 4096, 0x7FFFFFFF, 1, 0x7FFFFFFF},
      {"limit inside a page", 4096, base + 0x5800, 1, base + 0x4FFF},
      {"limit at a page's first byte", 4096, base + 0x5000, 1, base + 0x4FFF},
      {"limit at a page's last byte", 4096, base + 0x5FFF, 1, base + 0x5FFF},
      {"partial page", 4097, 0xFFFFFFFF, 2, 0xFFFFFFFF},
      {"largest size", 0xFFFFFFFF, 0xFFFFFFFF, 0x100000, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    fake_firmware firmware;
    u32 address = 0xDEADBEEF;
    EFI_STATUS status = allocate_pages_below(c.size, &address, c.limit);
    ASSERT_EQ(firmware.page_requests().size(), 1u) << c.label;
    const auto& request = firmware.page_requests()[0];
    EXPECT_EQ(request.type, AllocateMaxAddress) << c.label;
    EXPECT_EQ(request.memory_type, EfiLoaderData) << c.label;
    EXPECT_EQ(request.pages, c.pages) << c.label;
    EXPECT_EQ(request.address, c.limit_passed) << c.label;
    // The product is taken in 64 bits because 0x100000 pages of 4096 bytes are exactly 4 GiB,
    // which would be zero in 32 bits. A request larger than the arena has to fail and leave the
    // address untouched.
    if (c.pages * u64{efi_page_size} > fake_firmware::arena_size) {
      EXPECT_EQ(status, EFI_OUT_OF_RESOURCES) << c.label;
      EXPECT_EQ(address, 0xDEADBEEF) << c.label;
      continue;
    }
    ASSERT_EQ(status, EFI_SUCCESS) << c.label;
    EXPECT_LE(u64{address} + c.pages * efi_page_size - 1, c.limit_passed) << c.label;
    EXPECT_EQ(address % efi_page_size, 0u) << c.label;
  }
}

TEST(AllocatePagesBelow, PagesCanBeWrittenAndLieBelowTheLimit) {
  fake_firmware firmware;
  u32 address = 0;
  ASSERT_EQ(allocate_pages_below(8192, &address, 0x7FFFFFFF), EFI_SUCCESS);
  EXPECT_LT(address, 0x80000000u);
  // The returned number is used directly as a pointer, so the fake has to hand out real memory at
  // that address.
  std::memset(reinterpret_cast<void*>(uintptr_t{address}), 0, 8192);
  auto map = firmware.memory_map();
  EXPECT_TRUE(std::count(map.begin(), map.end(), testing::memory_region{EfiLoaderData, address, 2}));
}

TEST(AllocatePagesBelow, FailureLeavesTheAddressAlone) {
  fake_firmware firmware;
  firmware.fail(firmware_service::allocate_pages, EFI_OUT_OF_RESOURCES);
  u32 address = 0x1234;
  EXPECT_EQ(allocate_pages_below(4096, &address, 0xFFFFFFFF), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(address, 0x1234u);
}

TEST(AllocatePagesBelow, NothingBelowTheFirstPage) {
  // Rounding such a limit down would wrap around to 4 GiB.
  for (u32 limit : {0u, 1u, 0xFFEu}) {
    fake_firmware firmware;
    u32 address = 0x1234;
    EXPECT_EQ(allocate_pages_below(4096, &address, limit), EFI_OUT_OF_RESOURCES) << limit;
    EXPECT_EQ(address, 0x1234u);
    EXPECT_EQ(firmware.total_calls(), 0u);
  }
  fake_firmware firmware;
  u32 address = 0;
  // 0xFFF is the smallest limit with a whole page below it, so here the request does go out and
  // the refusal comes from the firmware.
  EXPECT_EQ(allocate_pages_below(4096, &address, 0xFFF), EFI_OUT_OF_RESOURCES);
  ASSERT_EQ(firmware.page_requests().size(), 1u);
  EXPECT_EQ(firmware.page_requests()[0].address, 0xFFFu);
}

TEST(ReleasePages, WholePagesWithAZeroHighHalf) {
  fake_firmware firmware;
  u32 address = 0;
  // 0x2001 bytes are two pages and one byte, so three pages are allocated and three have to be
  // released.
  ASSERT_EQ(allocate_pages_below(0x2001, &address, 0xFFFFFFFF), EFI_SUCCESS);
  release_pages(0x2001, address);
  ASSERT_EQ(firmware.page_releases().size(), 1u);
  EXPECT_EQ(firmware.page_releases()[0].address, u64{address});
  EXPECT_EQ(firmware.page_releases()[0].pages, 3u);
  auto map = firmware.memory_map();
  EXPECT_TRUE(std::all_of(map.begin(), map.end(), [](auto& r) { return r.type == EfiConventionalMemory; }));
}

TEST(ReleasePages, SizeZeroCallsNothingAndFailuresAreIgnored) {
  fake_firmware firmware;
  release_pages(0, 0x1000);
  EXPECT_EQ(firmware.total_calls(), 0u);
  firmware.fail(firmware_service::free_pages, EFI_NOT_FOUND);
  // One byte still releases a whole page. The address has its top bit set, so sign extension to 64
  // bits would show in the recorded request.
  release_pages(1, 0xFFFFF000);
  ASSERT_EQ(firmware.page_releases().size(), 1u);
  EXPECT_EQ(firmware.page_releases()[0].address, 0xFFFFF000u);
  EXPECT_EQ(firmware.page_releases()[0].pages, 1u);
}

}  // namespace
}  // namespace boot
