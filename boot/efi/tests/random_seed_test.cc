/*
 * Runs publish_random_seed and read_firmware_random against a fake firmware and a fake RNG, then
 * looks at the seed table, the pool, the console and the RNG requests left behind. Both functions
 * find the firmware without being handed it, so the fake has to be built before the call. Fresh
 * bytes count up from 0x10 and a loader's from 0xA0, which lets a table's contents show where its
 * bytes came from and in what order.
 */
#include <boot/efi/console.h>
#include <boot/efi/random_seed.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "fake_firmware.h"
#include "fake_rng.h"

namespace boot {
namespace {

using testing::fake_firmware;
using testing::fake_rng;
using testing::firmware_service;

// Carries no line end, unlike the two messages below; the console text is compared whole, so
// adding one here would fail the tests.
const std::u16string retaining = u"EFI stub: WARNING: Retaining bootloader-supplied seed only";
const std::u16string no_seed = u"EFI stub: WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL\r\n";
const std::u16string no_memory = u"EFI stub: WARNING: Failed to allocate memory for RNG seed.\r\n";

// Values wrap at 256: counting(0xA0, 512) reaches 0xFF after 96 bytes and goes on with 0x00, the
// same way install_loader_table fills its block.
std::vector<u8> counting(u8 first, u32 n) {
  std::vector<u8> v;
  for (u32 i = 0; i < n; ++i) v.push_back(static_cast<u8>(first + i));
  return v;
}

// The seed starts behind the 4-byte count. The length comes from the table itself, so the block
// must still be readable and its count intact, even after a wipe.
std::vector<u8> seed_of(const random_seed_table* table) {
  const u8* bytes = reinterpret_cast<const u8*>(table) + 4;
  return {bytes, bytes + table->size};
}

// A firmware with an RNG protocol (when offered) and the seed table it lists.
struct seed_firmware {
  fake_firmware firmware;
  fake_rng rng;

  void offer_rng() { firmware.offer_protocol(EFI_RNG_PROTOCOL_GUID, rng.interface()); }

  // A loader's table in pool memory, its seed bytes 0xA0, 0xA1, ...
  random_seed_table* install_loader_table(u32 seed_bytes) {
    void* block = nullptr;
    // Goes through the firmware's own AllocatePool, so the block counts in live_pool_allocations
    // and the code under test can free it. EXPECT is used because a gtest ASSERT cannot stand in a
    // function that returns a value.
    EXPECT_EQ(firmware.system_table().BootServices->AllocatePool(EfiLoaderData, 4 + seed_bytes, &block), EFI_SUCCESS);
    auto* table = static_cast<random_seed_table*>(block);
    table->size = seed_bytes;
    for (u32 i = 0; i < seed_bytes; ++i) reinterpret_cast<u8*>(table)[4 + i] = static_cast<u8>(0xA0 + i);
    firmware.add_config_table(RANDOM_SEED_TABLE_GUID, table);
    return table;
  }

  // Returns null when nothing is listed under the GUID. More than one entry is a failure: a new
  // table has to take the old one's place in the list.
  random_seed_table* installed() const {
    random_seed_table* found = nullptr;
    u32 entries = 0;
    for (const auto& t : firmware.config_tables()) {
      if (t.VendorGuid == RANDOM_SEED_TABLE_GUID) {
        found = static_cast<random_seed_table*>(t.VendorTable);
        ++entries;
      }
    }
    EXPECT_LE(entries, 1u);
    return found;
  }
};

TEST(RandomSeed, WithoutRngNothingHappens) {
  seed_firmware f;
  random_seed_table* loader = f.install_loader_table(16);
  u32 pool_before = f.firmware.live_pool_allocations();
  EXPECT_EQ(publish_random_seed(), EFI_NOT_FOUND);
  EXPECT_EQ(f.installed(), loader);
  EXPECT_EQ(seed_of(loader), counting(0xA0, 16));
  EXPECT_EQ(f.firmware.live_pool_allocations(), pool_before);
  EXPECT_TRUE(f.firmware.console_text().empty());
}

TEST(RandomSeed, FreshTableFromTheRawAlgorithm) {
  seed_firmware f;
  f.offer_rng();
  EXPECT_EQ(publish_random_seed(), EFI_SUCCESS);
  random_seed_table* table = f.installed();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(seed_of(table), counting(0x10, 32));
  // 36 is the 4-byte count plus 32 seed bytes.
  EXPECT_EQ(f.firmware.pool_requests().back(), (testing::pool_request{EfiACPIReclaimMemory, 36}));
  ASSERT_EQ(f.rng.requests.size(), 1u);
  EXPECT_EQ(f.rng.requests[0].algorithm, EFI_RNG_ALGORITHM_RAW);
  EXPECT_EQ(f.rng.requests[0].length, 32u);
  EXPECT_TRUE(f.firmware.console_text().empty());
}

struct carry_case {
  u32 loader_bytes;
  u32 carried;
};

TEST(RandomSeed, LoaderSeedIsCarriedUpTo512Bytes) {
  // 512 is the largest loader seed that is carried over. One byte more drops the seed whole
  // instead of cutting it, and an empty one adds nothing.
  const carry_case cases[] = {{512, 512}, {1, 1}, {513, 0}, {0, 0}};
  for (const auto& c : cases) {
    seed_firmware f;
    f.offer_rng();
    random_seed_table* loader = f.install_loader_table(c.loader_bytes);
    // The old table stays readable after its FreePool, so the wipe shows.
    f.firmware.fail(firmware_service::free_pool, EFI_SUCCESS);
    EXPECT_EQ(publish_random_seed(), EFI_SUCCESS) << c.loader_bytes;
    random_seed_table* table = f.installed();
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table, loader);
    std::vector<u8> expected = counting(0x10, 32);
    std::vector<u8> old = counting(0xA0, c.carried);
    expected.insert(expected.end(), old.begin(), old.end());
    EXPECT_EQ(seed_of(table), expected) << c.loader_bytes;
    EXPECT_EQ(f.firmware.pool_requests().back(), (testing::pool_request{EfiACPIReclaimMemory, 36 + c.carried}));
    // A loader table whose seed was not taken over is neither wiped nor freed.
    EXPECT_EQ(f.firmware.calls(firmware_service::free_pool), c.carried != 0 ? 1u : 0u) << c.loader_bytes;
    EXPECT_EQ(loader->size, c.loader_bytes) << "the old count stays";
    std::vector<u8> left = seed_of(loader);
    EXPECT_EQ(left, c.carried != 0 ? std::vector<u8>(c.loader_bytes, 0) : counting(0xA0, c.loader_bytes))
        << c.loader_bytes;
    EXPECT_TRUE(f.firmware.console_text().empty());
  }
}

// Here FreePool does its real work, unlike in the test above: the loader's block goes and the new
// table is the one live allocation.
TEST(RandomSeed, CarriedTableIsReallyFreed) {
  seed_firmware f;
  f.offer_rng();
  f.install_loader_table(64);
  EXPECT_EQ(publish_random_seed(), EFI_SUCCESS);
  EXPECT_EQ(f.firmware.live_pool_allocations(), 1u);
}

struct failure_case {
  const char* label;
  // Answers given to the RNG requests in turn; once they run out, requests succeed.
  std::deque<EFI_STATUS> rng_script;
  EFI_STATUS pool_failure;     // 0: none
  EFI_STATUS install_failure;  // 0: none
  EFI_STATUS result;
  u32 rng_calls;
  std::u16string message;      // before the retaining warning
};

TEST(RandomSeed, Failures) {
  // EFI_UNSUPPORTED from the raw request leads to a second one with the default algorithm, while a
  // device error ends the attempt after one. The allocation row expects no RNG request, since the
  // table's memory is obtained first. A failed installation prints the same message as a failed
  // RNG.
  const failure_case cases[] = {
      {"raw unsupported falls back to the default", {EFI_UNSUPPORTED}, 0, 0, EFI_SUCCESS, 2, u""},
      {"raw device error", {EFI_DEVICE_ERROR}, 0, 0, EFI_DEVICE_ERROR, 1, no_seed},
      {"default fails after unsupported", {EFI_UNSUPPORTED, EFI_NOT_READY}, 0, 0, EFI_NOT_READY, 2, no_seed},
      {"default unsupported too", {EFI_UNSUPPORTED, EFI_UNSUPPORTED}, 0, 0, EFI_UNSUPPORTED, 2, no_seed},
      {"allocation", {}, EFI_OUT_OF_RESOURCES, 0, EFI_OUT_OF_RESOURCES, 0, no_memory},
      {"installation", {}, 0, EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES, 1, no_seed},
  };
  for (bool with_loader_table : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (with_loader_table ? ", loader table" : ""));
      seed_firmware f;
      f.offer_rng();
      f.rng.script = c.rng_script;
      random_seed_table* loader = with_loader_table ? f.install_loader_table(8) : nullptr;
      u32 pool_before = f.firmware.live_pool_allocations();
      // Set after install_loader_table, which needs a working AllocatePool itself.
      if (c.pool_failure != 0) f.firmware.fail(firmware_service::allocate_pool, c.pool_failure);
      if (c.install_failure != 0) f.firmware.fail(firmware_service::install_configuration_table, c.install_failure);

      EXPECT_EQ(publish_random_seed(), c.result);
      EXPECT_EQ(f.rng.requests.size(), c.rng_calls);
      if (c.rng_calls == 2) {
        EXPECT_EQ(f.rng.requests[0].algorithm, EFI_RNG_ALGORITHM_RAW);
        EXPECT_FALSE(f.rng.requests[1].algorithm.has_value());
      }
      std::u16string message = c.message;
      if (!message.empty() && with_loader_table) message += retaining;
      EXPECT_EQ(f.firmware.console_text(), message);
      if (c.result == EFI_SUCCESS) {
        ASSERT_NE(f.installed(), loader);
        // 8 loader bytes behind 32 fresh ones make 40.
        EXPECT_EQ(seed_of(f.installed()).size(), with_loader_table ? 40u : 32u);
      } else {
        EXPECT_EQ(f.installed(), loader);
        EXPECT_EQ(f.firmware.live_pool_allocations(), pool_before) << "the new table is freed";
        if (loader != nullptr) {
          EXPECT_EQ(seed_of(loader), counting(0xA0, 8));
        }
      }
    }
  }
}

// The whole block is expected to be zero, count included: 4 + 32 = 36 bytes. That differs from a
// carried loader table, whose count survives the wipe.
TEST(RandomSeed, FailedTableIsWipedBeforeItIsFreed) {
  seed_firmware f;
  f.offer_rng();
  f.firmware.fail(firmware_service::install_configuration_table, EFI_OUT_OF_RESOURCES);
  f.firmware.fail(firmware_service::free_pool, EFI_SUCCESS);  // keeps the block readable
  EXPECT_EQ(publish_random_seed(), EFI_OUT_OF_RESOURCES);
  ASSERT_EQ(f.firmware.installations().size(), 1u);
  // The fake records the refused installation too, which is how the test gets hold of a table that
  // was never listed.
  const u8* table = static_cast<const u8*>(f.firmware.installations()[0].table);
  EXPECT_EQ(std::vector<u8>(table, table + 36), std::vector<u8>(36, 0));
  EXPECT_EQ(f.firmware.calls(firmware_service::free_pool), 1u);
}

TEST(FirmwareRandom, DefaultAlgorithmIntoTheBuffer) {
  fake_firmware firmware;
  u8 seed[8] = {};
  EXPECT_EQ(read_firmware_random(8, seed), EFI_NOT_FOUND);
  EXPECT_EQ(std::vector<u8>(seed, seed + 8), std::vector<u8>(8, 0));

  fake_rng rng;
  firmware.offer_protocol(EFI_RNG_PROTOCOL_GUID, rng.interface());
  EXPECT_EQ(read_firmware_random(8, seed), EFI_SUCCESS);
  EXPECT_EQ(std::vector<u8>(seed, seed + 8), counting(0x10, 8));
  ASSERT_EQ(rng.requests.size(), 1u);
  EXPECT_FALSE(rng.requests[0].algorithm.has_value());
  EXPECT_EQ(rng.requests[0].length, 8u);

  rng.script = {EFI_DEVICE_ERROR};
  EXPECT_EQ(read_firmware_random(8, seed), EFI_DEVICE_ERROR);
  // A failed read leaves the bytes of the earlier success in the buffer.
  EXPECT_EQ(std::vector<u8>(seed, seed + 8), counting(0x10, 8));
}

}  // namespace
}  // namespace boot
