/*
 * Checks per-processor areas: each possible processor has its own copy, found by adding that
 * processor's offset to the address the allocator returns. The services_probe exports allocate,
 * count and sum, while running_on chooses the processor whose copy is counted in. The set of
 * possible processors has to be chosen before the first area is allocated, as it cannot change
 * while one is held.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <orvik/cpumask.h>
#include <orvik/percpu.h>

#include <thread>
#include <vector>

#include "kernel/allocation.h"
#include "services_fixture.h"

namespace host::testing {
namespace {

using ::testing::IsEmpty;

// Must keep the same layout as the struct in services_probe, because both sides work on the same
// memory through their own definition.
struct probe_counter {
  unsigned long long packets;
  unsigned int sequence;
};

using percpu_test = services_test;

class possible_set_test : public services_test, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(possible_set_test, each_processor_counts_in_its_own_copy) {
  const uint32_t mask = GetParam();
  ASSERT_TRUE(set_possible_cpus(mask));
  // The highest set bit plus one, not the number of processors: mask 0xb gives 4 although only 0,
  // 1 and 3 are possible. The mask must not be 0, for which __builtin_clz is undefined.
  EXPECT_EQ(nr_cpu_ids, 32u - __builtin_clz(mask));
  auto* area = probe<probe_counter*()>("probe_percpu_alloc")();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(area) % 16, 0u);
  auto count = probe<void(probe_counter*)>("probe_percpu_count");
  unsigned long long expected = 0;
  for (unsigned cpu = 0; cpu < max_cpus; ++cpu) {
    if (!cpu_possible(cpu)) continue;
    running_on running(cpu);
    // Processor n counts n + 1 times, so a mixed-up copy shows. With mask 0xb the total is 1 + 2 +
    // 4 = 7.
    for (unsigned i = 0; i <= cpu; ++i) count(area);
    expected += cpu + 1;
  }
  for (unsigned cpu = 0; cpu < max_cpus; ++cpu) {
    if (!cpu_possible(cpu)) continue;
    const auto* copy = reinterpret_cast<probe_counter*>(reinterpret_cast<uintptr_t>(area) +
                                                        __per_cpu_offset[cpu]);
    EXPECT_EQ(copy->packets, cpu + 1u) << "processor " << cpu;
    // Each count raises sequence before and after packets, so processor 3 ends with 4 packets and
    // sequence 8.
    EXPECT_EQ(copy->sequence, 2 * (cpu + 1u)) << "processor " << cpu;
  }
  unsigned processors = 0;
  EXPECT_EQ(probe<unsigned long long(probe_counter*, unsigned*)>("probe_percpu_total")(area, &processors),
            expected);
  EXPECT_EQ(processors, static_cast<unsigned>(__builtin_popcount(mask)));
  probe<void(probe_counter*)>("probe_percpu_free")(area);
  EXPECT_THAT(held_allocations(), IsEmpty());
  EXPECT_THAT(kernel_faults(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(masks, possible_set_test, ::testing::Values(0x1u, 0x3u, 0xbu, 0x80u, 0xffu));

TEST_F(percpu_test, areas_come_zeroed_again_after_reuse) {
  ASSERT_TRUE(set_possible_cpus(0x3));
  auto alloc = probe<probe_counter*()>("probe_percpu_alloc");
  auto count = probe<void(probe_counter*)>("probe_percpu_count");
  auto total = probe<unsigned long long(probe_counter*, unsigned*)>("probe_percpu_total");
  unsigned processors = 0;
  auto* first = alloc();
  count(first);
  probe<void(probe_counter*)>("probe_percpu_free")(first);
  auto* second = alloc();
  // Getting the same place back is what gives the next check its meaning: the old count of 1 must
  // have been cleared.
  EXPECT_EQ(second, first) << "the freed place is used again";
  EXPECT_EQ(total(second, &processors), 0u);
  probe<void(probe_counter*)>("probe_percpu_free")(second);
}

TEST_F(percpu_test, processor_set_is_fixed_while_areas_are_held) {
  EXPECT_FALSE(set_possible_cpus(0));
  // One bit past the last processor the host supports.
  EXPECT_FALSE(set_possible_cpus(1u << max_cpus));
  EXPECT_FALSE(set_current_cpu(1)) << "only processor 0 is possible at start";
  auto* area = probe<probe_counter*()>("probe_percpu_alloc")();
  // Refused only because of the held area; the same mask is accepted once it is freed.
  EXPECT_FALSE(set_possible_cpus(0x3));
  probe<void(probe_counter*)>("probe_percpu_free")(area);
  EXPECT_TRUE(set_possible_cpus(0x3));
  EXPECT_TRUE(set_current_cpu(1));
  EXPECT_TRUE(set_current_cpu(0));
}

// Four threads with 10000 counts each give 40000. The increments need no lock because each thread
// writes the copy of its own processor, and the sum is taken after all have been joined.
TEST_F(percpu_test, threads_as_processors_count_without_a_lock) {
  ASSERT_TRUE(set_possible_cpus(0xf));
  auto* area = probe<probe_counter*()>("probe_percpu_alloc")();
  auto count = probe<void(probe_counter*)>("probe_percpu_count");
  std::vector<std::thread> threads;
  for (unsigned cpu = 0; cpu < 4; ++cpu) {
    threads.emplace_back([=] {
      running_on running(cpu);
      for (int i = 0; i < 10000; ++i) count(area);
    });
  }
  for (auto& thread : threads) thread.join();
  unsigned processors = 0;
  EXPECT_EQ(probe<unsigned long long(probe_counter*, unsigned*)>("probe_percpu_total")(area, &processors),
            40000u);
  probe<void(probe_counter*)>("probe_percpu_free")(area);
}

TEST_F(percpu_test, failed_and_bad_requests_give_null) {
  // Hits the next allocation only, so the well-formed request fails. The two after it fail by
  // their arguments: 3 is not a power of two, and 0 bytes is no area.
  fail_allocation_at(1);
  EXPECT_EQ(probe<probe_counter*()>("probe_percpu_alloc")(), nullptr);
  EXPECT_EQ(__alloc_percpu_gfp(8, 3, GFP_KERNEL), nullptr);
  EXPECT_EQ(__alloc_percpu_gfp(0, 8, GFP_KERNEL), nullptr);
  free_percpu(nullptr);
  int local = 0;
  free_percpu(&local);
  EXPECT_EQ(kernel_faults().size(), 3u);
  EXPECT_THAT(held_allocations(), IsEmpty());
}

TEST(percpu_death_test, area_used_without_a_processor_offset_faults) {
  void* area = __alloc_percpu_gfp(8, 8, GFP_KERNEL);
  ASSERT_NE(area, nullptr);
  // The write runs in a child process, so the test itself survives and can free the area. volatile
  // keeps the compiler from dropping a store whose value is never read.
  EXPECT_DEATH(*static_cast<volatile char*>(area) = 1, "");
  free_percpu(area);
}

}  // namespace
}  // namespace host::testing
