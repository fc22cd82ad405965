#include <boot/efi/apple_properties.h>
#include <boot/setup_data.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "fake_firmware.h"
#include "fake_properties.h"

namespace boot {
namespace {

using testing::fake_firmware;
using testing::fake_properties;
using testing::firmware_service;
using testing::pool_request;

std::vector<u8> blob_of(u32 size) {
  std::vector<u8> blob(size);
  for (u32 i = 0; i < size; ++i) blob[i] = static_cast<u8>(i * 13 + 1);
  return blob;
}

const setup_data* head_of(const boot_params& params) {
  return reinterpret_cast<const setup_data*>(static_cast<uintptr_t>(params.protocol_header.setup_data_head));
}

struct rig {
  rig() { firmware.system_table().FirmwareVendor = u"Apple"; }
  fake_firmware firmware;
  fake_properties properties{firmware, blob_of(100)};
  std::unique_ptr<boot_params> params = std::make_unique<boot_params>();
};

TEST(AppleProperties, TheBlobEndsTheListAsItCame) {
  rig r;
  alignas(8) setup_data loader{0, 0x10, 0};
  r.params->protocol_header.setup_data_head = reinterpret_cast<uintptr_t>(&loader);
  collect_apple_properties(r.params.get());
  ASSERT_NE(loader.next, 0u);
  auto* node = reinterpret_cast<const setup_data*>(static_cast<uintptr_t>(loader.next));
  EXPECT_EQ(node->next, 0u);
  EXPECT_EQ(node->type, 5u);
  ASSERT_EQ(node->len, 100u);
  EXPECT_EQ(std::memcmp(node->data, r.properties.blob.data(), 100), 0);
  EXPECT_EQ(r.firmware.pool_requests(), (std::vector<pool_request>{{EfiLoaderData, 116}}));
  EXPECT_TRUE(r.firmware.console_text().empty());
}

TEST(AppleProperties, ABlobThatGrowsIsFetchedAgainUntilItFits) {
  rig r;
  r.properties.growth = {50, 7};
  collect_apple_properties(r.params.get());
  const setup_data* node = head_of(*r.params);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->len, 157u);
  EXPECT_EQ(std::memcmp(node->data, r.properties.blob.data(), 157), 0);
  EXPECT_EQ(r.firmware.pool_requests(),
            (std::vector<pool_request>{{EfiLoaderData, 116}, {EfiLoaderData, 166}, {EfiLoaderData, 173}}));
  EXPECT_EQ(r.firmware.live_pool_allocations(), 1u);
}

TEST(AppleProperties, ACopyOfFewerBytesThanItsRoomIsKeptAtThatSize) {
  rig r;
  r.properties.copied_size = 60;
  collect_apple_properties(r.params.get());
  const setup_data* node = head_of(*r.params);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->len, 60u);
  EXPECT_EQ(std::memcmp(node->data, r.properties.blob.data(), 60), 0);
  EXPECT_EQ(r.firmware.pool_requests(), (std::vector<pool_request>{{EfiLoaderData, 116}}));
}

TEST(AppleProperties, CasesWithoutANode) {
  struct skip_case {
    const char* label;
    void (*arrange)(rig&);
    const char16_t* message;
  };
  const skip_case cases[] = {
      {"a vendor text that goes on after Apple",
       [](rig& r) { r.firmware.system_table().FirmwareVendor = u"Apple Inc."; }, u""},
      {"a shorter vendor text", [](rig& r) { r.firmware.system_table().FirmwareVendor = u"App"; }, u""},
      {"another vendor", [](rig& r) { r.firmware.system_table().FirmwareVendor = u"EDK II"; }, u""},
      {"no protocol", [](rig& r) { r.firmware.fail(firmware_service::locate_protocol, EFI_NOT_FOUND); }, u""},
      {"another version", [](rig& r) { r.properties.protocol.version = 0x20000; },
       u"EFI stub: ERROR: Unsupported properties proto version\r\n"},
      {"no properties", [](rig& r) { r.properties.blob.clear(); }, u""},
      {"no pool for the node",
       [](rig& r) { r.firmware.fail(firmware_service::allocate_pool, EFI_OUT_OF_RESOURCES); },
       u"EFI stub: ERROR: Failed to allocate memory for 'properties'\r\n"},
      {"no pool for the grown blob",
       [](rig& r) {
         r.properties.growth = {8};
         r.firmware.fail(firmware_service::allocate_pool, EFI_OUT_OF_RESOURCES, 1);
       },
       u"EFI stub: ERROR: Failed to allocate memory for 'properties'\r\n"},
      {"the copy fails", [](rig& r) { r.properties.copy_status = EFI_DEVICE_ERROR; }, u""},
      {"the copy succeeds with more bytes than its room", [](rig& r) { r.properties.copied_size = 101; }, u""},
      {"too small, again and again, for the same size", [](rig& r) { r.properties.stuck_size = 100; }, u""},
      {"too small, for a smaller size", [](rig& r) { r.properties.stuck_size = 60; }, u""},
      {"too small after growing once",
       [](rig& r) {
         r.properties.growth = {50};
         r.properties.stuck_size = 150;
       },
       u""},
      {"a loader's list above 4 GiB", [](rig& r) { r.params->protocol_header.setup_data_head = 0x100000000; },
       u""},
      {"a loader's list that comes back on itself",
       [](rig& r) {
         alignas(8) static setup_data looping{};
         looping.next = reinterpret_cast<uintptr_t>(&looping);
         r.params->protocol_header.setup_data_head = looping.next;
       },
       u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    rig r;
    c.arrange(r);
    u64 head = r.params->protocol_header.setup_data_head;
    collect_apple_properties(r.params.get());
    EXPECT_EQ(r.params->protocol_header.setup_data_head, head);
    EXPECT_EQ(r.firmware.live_pool_allocations(), 0u);
    EXPECT_EQ(r.firmware.console_text(), c.message);
  }
}

TEST(AppleProperties, ASizeTooLargeForANodeIsAFailedCopy) {
  struct size_case {
    const char* label;
    void (*arrange)(rig&);
    std::vector<pool_request> pools;
  };
  const size_case cases[] = {
      {"probed: 0xFFFFFFF0", [](rig& r) { r.properties.probe_size = 0xFFFFFFF0; }, {}},
      {"probed: 0xFFFFFFFF", [](rig& r) { r.properties.probe_size = 0xFFFFFFFF; }, {}},
      {"asked for by the copy", [](rig& r) { r.properties.stuck_size = 0xFFFFFFF0; }, {{EfiLoaderData, 116}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    rig r;
    c.arrange(r);
    collect_apple_properties(r.params.get());
    EXPECT_EQ(r.params->protocol_header.setup_data_head, 0u);
    EXPECT_EQ(r.firmware.pool_requests(), c.pools);
    EXPECT_EQ(r.firmware.live_pool_allocations(), 0u);
    EXPECT_TRUE(r.firmware.console_text().empty());
  }

  rig largest;
  largest.properties.probe_size = 0xFFFFFFEF;
  largest.firmware.fail(firmware_service::allocate_pool, EFI_OUT_OF_RESOURCES);
  collect_apple_properties(largest.params.get());
  EXPECT_EQ(largest.firmware.pool_requests(), (std::vector<pool_request>{{EfiLoaderData, 0xFFFFFFFF}}))
      << "the largest size that fits is asked for";
}

TEST(AppleProperties, OnlyTheVendorAppleRunsTheStep) {
  for (const char16_t* vendor : {u"Apple Inc.", u"Appl", u"apple"}) {
    rig r;
    r.firmware.system_table().FirmwareVendor = vendor;
    collect_apple_properties(r.params.get());
    EXPECT_EQ(r.firmware.calls(firmware_service::locate_protocol), 0u);
    EXPECT_EQ(r.properties.calls, 0u);
  }
}

}  // namespace
}  // namespace boot
