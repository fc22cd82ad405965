#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <orvik/jiffies.h>

#include "kernel/clock.h"
#include "kernel/scheduling.h"
#include "services_fixture.h"

namespace host::testing {
namespace {

using ::testing::IsEmpty;

using time_test = services_test;

TEST_F(time_test, busy_waits_pass_exactly_their_time) {
  auto udelay = probe<void(unsigned long)>("probe_udelay");
  uint64_t expected = 0;
  for (const unsigned long microseconds : {1ul, 2ul, 25ul, 999ul, 4000ul, 20000ul}) {
    udelay(microseconds);
    expected += microseconds;
    EXPECT_EQ(clock_microseconds(), expected) << microseconds;
  }
  probe<void()>("probe_udelay_25")();
  EXPECT_EQ(busy_wait_microseconds(), expected + 25);
}

TEST_F(time_test, busy_wait_with_interrupts_off_is_allowed) {
  probe<void()>("probe_irq_disable")();
  probe<void()>("probe_udelay_25")();
  probe<void()>("probe_irq_enable")();
  EXPECT_THAT(kernel_faults(), IsEmpty());
}

TEST_F(time_test, jiffies_follow_the_clock_and_wrap) {
  auto read = probe<unsigned long()>("probe_jiffies");
  EXPECT_EQ(read(), initial_jiffies);
  advance_clock(3999);
  EXPECT_EQ(read(), initial_jiffies);
  advance_clock(1);
  EXPECT_EQ(read(), initial_jiffies + 1) << "one tick is 4 ms at HZ 250";
  advance_clock(300ull * 1000000 - 4000);
  EXPECT_EQ(read(), 0u) << "wraps five minutes after start";
  const unsigned long before = initial_jiffies;
  EXPECT_TRUE(time_after(read(), before));
}

TEST_F(time_test, scheduling_points_are_counted) {
  const unsigned long resched = cond_resched_calls();
  const unsigned long preempt = preempt_schedule_calls();
  probe<void()>("probe_cond_resched")();
  probe<void()>("probe_preempt_section")();
  EXPECT_EQ(cond_resched_calls(), resched + 1);
  EXPECT_EQ(preempt_schedule_calls(), preempt + 1);
  EXPECT_EQ(preempt_count_of(0), 0);
  EXPECT_THAT(kernel_faults(), IsEmpty());
}

}  // namespace
}  // namespace host::testing
