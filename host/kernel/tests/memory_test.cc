/*
 * Checks the kernel allocator as a module meets it: cache sizes, zeroing, injected failures, bad
 * frees and memory left behind at unload. Blocks are mostly requested through services_probe
 * exports, and held_allocations then tells size, kind and owner of what is still held, while
 * kernel_faults collects the complaints. The leak tests work the other way round: the module
 * allocates in its load routine, and the test unloads it and frees the remains itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <orvik/percpu.h>
#include <orvik/slab.h>

#include <cstring>

#include "kernel/allocation.h"
#include "services_fixture.h"

namespace host::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using memory_test = services_test;

struct size_case {
  size_t asked;
  size_t cache;  // 0: no block
};

// Runs the same check once for each size_case listed in the instantiation below.
class cache_choice_test : public services_test, public ::testing::WithParamInterface<size_case> {};

// googletest finds this by argument type and uses it to show the parameter in place of its raw
// bytes.
void PrintTo(const size_case& c, std::ostream* out) { *out << c.asked << " bytes"; }

TEST_P(cache_choice_test, kmalloc_takes_the_smallest_cache_that_holds_the_size) {
  const auto [asked, cache] = GetParam();
  void* block = probe<void*(size_t, gfp_t)>("probe_kmalloc")(asked, GFP_KERNEL);
  const auto held = held_allocations();
  if (cache == 0) {
    EXPECT_EQ(block, nullptr);
    EXPECT_THAT(held, IsEmpty());
  } else {
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].size, cache);
    EXPECT_EQ(held[0].owner, "services_probe");
    EXPECT_EQ(held[0].kind, "block");
    // Writes the full cache size, not the size asked: after a request for 65 bytes all 96 may be
    // used.
    std::memset(block, 1, cache);
    probe<void(void*)>("probe_kfree")(block);
    EXPECT_THAT(held_allocations(), IsEmpty());
  }
  EXPECT_THAT(kernel_faults(), IsEmpty());
}

// The pairs sit on both sides of a cache limit. Caches are not only powers of two: 65 goes to 96
// and 129 to 192. 8192 is the largest, so 8193 gives null.
INSTANTIATE_TEST_SUITE_P(sizes, cache_choice_test,
                         ::testing::Values(size_case{1, 8}, size_case{8, 8}, size_case{9, 16},
                                           size_case{64, 64}, size_case{65, 96},
                                           size_case{96, 96}, size_case{97, 128},
                                           size_case{129, 192}, size_case{193, 256},
                                           size_case{4097, 8192}, size_case{8192, 8192},
                                           size_case{8193, 0}));

// A request for nothing gives a marker that is neither null nor a held block. kfree accepts both
// the marker and null without a fault.
TEST_F(memory_test, zero_bytes_give_the_zero_size_pointer) {
  void* block = probe<void*(size_t, gfp_t)>("probe_kmalloc")(0, GFP_KERNEL);
  EXPECT_EQ(block, ZERO_SIZE_PTR);
  probe<void(void*)>("probe_kfree")(block);
  probe<void(void*)>("probe_kfree")(nullptr);
  EXPECT_THAT(held_allocations(), IsEmpty());
  EXPECT_THAT(kernel_faults(), IsEmpty());
}

TEST_F(memory_test, only_zeroing_flags_give_zeroed_memory) {
  auto* zeroed = static_cast<uint8_t*>(probe<void*(size_t)>("probe_kzalloc")(40));
  // The two flag words in this test differ only in 0x100, so that bit decides whether the block
  // comes zeroed.
  auto* plain = static_cast<uint8_t*>(probe<void*(size_t, gfp_t)>("probe_kmalloc")(40, 0xcc0));
  auto* explicit_zero = static_cast<uint8_t*>(probe<void*(size_t, gfp_t)>("probe_kmalloc")(40, 0xdc0));
  // Goes past the 40 bytes asked, because zeroing has to cover the whole 64-byte block.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(zeroed[i], 0) << i;
    EXPECT_EQ(explicit_zero[i], 0) << i;
  }
  // The OR is zero only if both the first and the last requested byte are zero, so a plain block
  // must not look cleared.
  EXPECT_NE(plain[0] | plain[39], 0);
  for (void* block : {static_cast<void*>(zeroed), static_cast<void*>(plain), static_cast<void*>(explicit_zero)}) {
    probe<void(void*)>("probe_kfree")(block);
  }
}

TEST_F(memory_test, chosen_allocation_fails_once) {
  auto kmalloc = probe<void*(size_t, gfp_t)>("probe_kmalloc");
  // Counts allocations from here on: the second fails, and the third works again without any
  // reset.
  fail_allocation_at(2);
  void* first = kmalloc(32, GFP_KERNEL);
  void* second = kmalloc(32, GFP_KERNEL);
  void* third = kmalloc(32, GFP_KERNEL);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(held_allocations().size(), 2u);
  probe<void(void*)>("probe_kfree")(first);
  probe<void(void*)>("probe_kfree")(third);
}

// The second kfree of the same block and the kfree of a stack address are both reported, and the
// run goes on.
TEST_F(memory_test, freeing_what_is_not_a_block_is_reported_and_ignored) {
  auto kfree = probe<void(void*)>("probe_kfree");
  void* block = probe<void*(size_t, gfp_t)>("probe_kmalloc")(32, GFP_KERNEL);
  kfree(block);
  kfree(block);
  int local = 0;
  kfree(&local);
  const auto faults = kernel_faults();
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_THAT(faults[0], ::testing::EndsWith(", which is not an allocated block"));
  EXPECT_THAT(faults[1], ::testing::EndsWith(", which is not an allocated block"));
}

TEST_F(memory_test, sleeping_allocation_with_interrupts_off_is_reported) {
  auto kmalloc = probe<void*(size_t, gfp_t)>("probe_kmalloc");
  auto kfree = probe<void(void*)>("probe_kfree");
  probe<void()>("probe_irq_disable")();
  // Neither the atomic request nor kfree counts as sleeping, so the GFP_KERNEL request leaves the
  // only fault.
  kfree(kmalloc(16, GFP_ATOMIC));
  kfree(kmalloc(16, GFP_KERNEL));
  probe<void()>("probe_irq_enable")();
  EXPECT_THAT(kernel_faults(), ElementsAre("sleeping function called from invalid context: "
                                           "kmalloc_trace on processor 0 with interrupts off"));
}

struct leak_case {
  const char* arguments;
  const char* fault;
};

class leak_test : public services_test, public ::testing::WithParamInterface<leak_case> {
 protected:
  // These reach the module when it is loaded, so probe_init has already made its allocation when
  // the test body starts.
  const char* arguments() const override { return GetParam().arguments; }
};

void PrintTo(const leak_case& c, std::ostream* out) { *out << c.arguments; }

// The module keeps its memory on unload, and the allocator drops the owner's name but not the
// allocation. The test therefore has to free it, with the function that fits its kind. The 100
// bytes asked with leak=1 are reported as 128, the size of their cache, while the per-processor
// area shows the 24 bytes asked.
TEST_P(leak_test, memory_left_at_unload_is_reported) {
  ASSERT_TRUE(unload_module("services_probe").ok());
  EXPECT_THAT(kernel_faults(), ElementsAre(GetParam().fault));
  const auto held = held_allocations();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].owner, "");
  if (held[0].kind == "block") {
    kfree(held[0].address);
  } else {
    free_percpu(const_cast<void*>(held[0].address));
  }
  EXPECT_THAT(held_allocations(), IsEmpty());
}

TEST_F(memory_test, memory_left_by_a_failed_load_routine_is_reported) {
  ASSERT_TRUE(unload_module("services_probe").ok());
  // probe_init allocates first and then returns -12, so the block outlives the failed load and is
  // reported in the same words as after an unload.
  const auto result = load_module(SERVICES_PROBE_KO, "leak=1 fail=-12");
  EXPECT_EQ(result.error, -12);
  EXPECT_THAT(kernel_faults(), ElementsAre("module services_probe unloaded with a 128-byte block "
                                           "still allocated"));
  const auto held = held_allocations();
  ASSERT_EQ(held.size(), 1u);
  kfree(held[0].address);
}

INSTANTIATE_TEST_SUITE_P(
    kinds, leak_test,
    ::testing::Values(leak_case{"leak=1", "module services_probe unloaded with a 128-byte block "
                                          "still allocated"},
                      leak_case{"leak=2", "module services_probe unloaded with a 24-byte "
                                          "per-processor area still allocated"}));

}  // namespace
}  // namespace host::testing
