/*
 * Exercises spin locks, interrupt flags and mutexes through the exports of the services_probe
 * module, so the inline parts of the interface headers run as they do in a module. Each
 * probe<signature>(name) yields a callable export, whose signature has to match the definition in
 * the module. The module shares the interrupt state, preemption counts and fault list with the
 * host functions called here directly. Threads stand in for further processors by means of
 * running_on, after set_possible_cpus has admitted them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <orvik/interrupt.h>
#include <orvik/irqflags.h>
#include <orvik/mutex.h>
#include <orvik/spinlock.h>

#include <atomic>
#include <thread>

#include "kernel/irq.h"
#include "services_fixture.h"

namespace host::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using locks_test = services_test;

TEST_F(locks_test, irqsave_returns_the_state_that_irqrestore_brings_back) {
  auto lock_irqsave = probe<unsigned long(spinlock_t*)>("probe_lock_irqsave");
  auto unlock_irqrestore = probe<void(spinlock_t*, unsigned long)>("probe_unlock_irqrestore");
  // The pass that starts with interrupts off shows that the restore brings back the saved state
  // and does not simply switch them on.
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "interrupts on" : "interrupts off");
    set_local_irqs(enabled);
    spinlock_t lock = {};
    const unsigned long flags = lock_irqsave(&lock);
    EXPECT_EQ((flags & X86_EFLAGS_IF) != 0, enabled);
    EXPECT_FALSE(local_irqs_enabled());
    EXPECT_NE(lock.rlock.lock, 0u);
    // Holding the lock counts as one level of disabled preemption, which the unlock must take back
    // to 0.
    EXPECT_EQ(preempt_count_of(0), 1);
    unlock_irqrestore(&lock, flags);
    EXPECT_EQ(local_irqs_enabled(), enabled);
    EXPECT_EQ(lock.rlock.lock, 0u);
    EXPECT_EQ(preempt_count_of(0), 0);
  }
  EXPECT_THAT(kernel_faults(), IsEmpty());
}

TEST_F(locks_test, irq_forms_switch_interrupts_off_and_on) {
  spinlock_t lock = {};
  probe<void(spinlock_t*)>("probe_lock_irq")(&lock);
  EXPECT_FALSE(local_irqs_enabled());
  EXPECT_TRUE(probe<int()>("probe_irqs_disabled")());
  probe<void(spinlock_t*)>("probe_unlock_irq")(&lock);
  EXPECT_TRUE(local_irqs_enabled());
  EXPECT_THAT(kernel_faults(), IsEmpty());
}

constexpr unsigned window_line = 5;

// A plain function because probe_irq_window takes a bare function pointer, which can carry no
// context; hence also the constant line number.
void raise_window_line() { set_irq_level(window_line, true); }

// Connects window_line to the module's handler, which takes the same lock that the window holds.
// An unlock that let the interrupt in before giving up the lock would make the handler take a lock
// already held on its processor, and the fault check in TearDown would show it.
class irq_window_test : public services_test {
 protected:
  void SetUp() override {
    services_test::SetUp();
    ASSERT_EQ(probe<int(unsigned)>("probe_request_window_irq")(window_line), 0);
  }
  void TearDown() override {
    set_irq_level(window_line, false);
    probe<void(unsigned)>("probe_free_window_irq")(window_line);
    EXPECT_THAT(kernel_faults(), IsEmpty());
    services_test::TearDown();
  }
  int window(int form) { return probe<int(int, void (*)())>("probe_irq_window")(form, raise_window_line); }
};

// The line rises in step 1 with interrupts off, and the handler copies the step counter when it
// runs. For form 0 the counter is 2 when the unlock restores interrupts, so the result is 2. In
// form 4 the flags were saved with interrupts already off, so the restore in step 2 lets nothing
// in and the handler waits for the enable in step 3.
TEST_F(irq_window_test, line_raised_with_interrupts_off_runs_when_they_come_back_on) {
  struct form_case {
    int form;
    const char* name;
    int step;  // of probe_irq_window in which the handler runs
  };
  const form_case cases[] = {
      {0, "spin_unlock_irqrestore", 2},
      {1, "spin_unlock_irq", 2},
      {2, "local_irq_enable", 2},
      {3, "local_irq_restore", 2},
      {4, "spin_unlock_irqrestore inside local_irq_disable", 3},
  };
  for (const form_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous form left the line high; without lowering it the next raise would be no edge.
    set_irq_level(window_line, false);
    EXPECT_EQ(window(c.form), c.step);
    EXPECT_FALSE(irq_line(window_line).pending);
  }
  EXPECT_EQ(irq_line(window_line).handled, 5u);
}

TEST_F(irq_window_test, disabled_line_waits_for_its_enable_even_with_interrupts_on) {
  disable_irq_nosync(window_line);
  // 0 means that the handler did not run within the window. The edge stays pending, and enable_irq
  // delivers it afterwards.
  EXPECT_EQ(window(0), 0);
  EXPECT_TRUE(irq_line(window_line).pending);
  enable_irq(window_line);
  EXPECT_EQ(irq_line(window_line).handled, 1u);
  EXPECT_FALSE(irq_line(window_line).pending);
}

// Interrupts are switched off on processor 0 only: the thread acting as processor 1 still finds
// them on, and its passing leaves processor 0 as it was.
TEST_F(locks_test, interrupt_flag_belongs_to_each_processor) {
  ASSERT_TRUE(set_possible_cpus(0x3));
  probe<void()>("probe_irq_disable")();
  std::thread other([&] {
    running_on cpu(1);
    EXPECT_FALSE(probe<int()>("probe_irqs_disabled")());
  });
  other.join();
  EXPECT_TRUE(probe<int()>("probe_irqs_disabled")());
  probe<void()>("probe_irq_enable")();
  EXPECT_TRUE(irqs_enabled_on(0));
}

TEST_F(locks_test, lock_taken_again_on_the_same_processor_is_reported) {
  auto lock = probe<void(spinlock_t*)>("probe_lock");
  spinlock_t word = {};
  lock(&word);
  // The second call reports the recursion and returns instead of spinning, otherwise the checks
  // would never be reached.
  lock(&word);
  EXPECT_THAT(kernel_faults(), ElementsAre("spin lock recursion on processor 0"));
  // The octal escape ends after three digits, so the text starts with byte 1 and the character 3.
  // The fault list holds the message without this prefix, BUG: and the newline.
  EXPECT_THAT(kernel_log(), ::testing::HasSubstr("\0013BUG: spin lock recursion on processor 0\n"));
}

// The first unlock finds the word free; the second finds it taken by processor 0 while running as
// processor 1. The join comes before the list is read, so both reports are in it.
TEST_F(locks_test, wrong_unlocks_are_reported) {
  ASSERT_TRUE(set_possible_cpus(0x3));
  auto lock = probe<void(spinlock_t*)>("probe_lock");
  auto unlock = probe<void(spinlock_t*)>("probe_unlock");
  spinlock_t word = {};
  unlock(&word);
  lock(&word);
  std::thread other([&] {
    running_on cpu(1);
    unlock(&word);
  });
  other.join();
  EXPECT_THAT(kernel_faults(),
              ElementsAre("unlock of a spin lock that is not held, on processor 0",
                          "spin lock taken on processor 0 released on processor 1"));
}

TEST_F(locks_test, lock_held_on_one_processor_holds_off_another) {
  ASSERT_TRUE(set_possible_cpus(0x3));
  auto lock = probe<void(spinlock_t*)>("probe_lock");
  auto unlock = probe<void(spinlock_t*)>("probe_unlock");
  spinlock_t word = {};
  std::atomic<bool> released{false};
  std::atomic<bool> acquired_early{false};
  lock(&word);
  std::thread other([&] {
    running_on cpu(1);
    lock(&word);
    // Read while holding the lock. As released is set before the first holder unlocks, it can be
    // false here only if the lock let both in at once.
    acquired_early = !released;
    unlock(&word);
  });
  // Gives the other thread time to reach the lock. If it starts later than that, it simply finds
  // the lock free and the test still passes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  released = true;
  unlock(&word);
  other.join();
  EXPECT_FALSE(acquired_early);
  EXPECT_THAT(kernel_faults(), IsEmpty());
}

TEST_F(locks_test, mutex_keeps_its_name_and_serialises_threads) {
  probe<void()>("probe_mutex_init")();
  // The name is the text of the argument given to mutex_init, ampersand included.
  EXPECT_STREQ(probe<const char*()>("probe_mutex_name")(), "&probe_mutex");
  auto lock = probe<void()>("probe_mutex_lock");
  auto unlock = probe<void()>("probe_mutex_unlock");
  std::atomic<bool> released{false};
  std::atomic<bool> acquired_early{false};
  lock();
  std::thread other([&] {
    lock();
    acquired_early = !released;
    unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  released = true;
  unlock();
  other.join();
  EXPECT_FALSE(acquired_early);
  EXPECT_THAT(kernel_faults(), IsEmpty());
}

// The sequence yields exactly three reports. The second lock by the holder adds no level, since
// one unlock is enough for the later lock to draw no second report of that kind. The lock with
// interrupts off is reported but still granted, as the last unlock passes without a fault.
TEST_F(locks_test, mutex_misuse_is_reported) {
  probe<void()>("probe_mutex_init")();
  auto lock = probe<void()>("probe_mutex_lock");
  auto unlock = probe<void()>("probe_mutex_unlock");
  unlock();
  lock();
  lock();
  unlock();
  probe<void()>("probe_irq_disable")();
  lock();
  probe<void()>("probe_irq_enable")();
  unlock();
  EXPECT_THAT(kernel_faults(),
              ElementsAre("mutex &probe_mutex released by a thread that does not hold it",
                          "mutex &probe_mutex taken again by its holder",
                          "sleeping function called from invalid context: mutex_lock on "
                          "processor 0 with interrupts off"));
}

// Only the first cond_resched is reported: the held lock has raised the preemption count to 1, and
// the unlock brings it back to 0 before the second call.
TEST_F(locks_test, sleeping_under_a_spin_lock_is_reported) {
  spinlock_t word = {};
  probe<void(spinlock_t*)>("probe_lock")(&word);
  probe<void()>("probe_cond_resched")();
  probe<void(spinlock_t*)>("probe_unlock")(&word);
  probe<void()>("probe_cond_resched")();
  EXPECT_THAT(kernel_faults(), ElementsAre("sleeping function called from invalid context: "
                                           "cond_resched on processor 0 with preemption count 1"));
}

}  // namespace
}  // namespace host::testing
