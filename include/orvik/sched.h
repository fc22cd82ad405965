// Scheduling points.
#pragma once

extern "C" {
// May give the processor to another task; process context only.
int __SCT__cond_resched(void);
void __SCT__preempt_schedule(void);
// The running processor's preemption count.
void __preempt_count_add(int value);
// Subtracts one; true when preemption is enabled again.
bool __preempt_count_dec_and_test(void);
}

#define cond_resched() __SCT__cond_resched()
#define preempt_disable() __preempt_count_add(1)
#define preempt_enable()                                  \
  do {                                                    \
    if (__preempt_count_dec_and_test()) __SCT__preempt_schedule(); \
  } while (0)
