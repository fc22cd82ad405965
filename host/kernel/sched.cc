#include <orvik/export.h>
#include <orvik/sched.h>

#include <atomic>
#include <thread>

#include "kernel/cpu.h"
#include "kernel/scheduling.h"

namespace host {
namespace {

std::atomic<unsigned long> resched_calls{0};
std::atomic<unsigned long> preempt_calls{0};

}  // namespace

unsigned long cond_resched_calls() { return resched_calls; }
unsigned long preempt_schedule_calls() { return preempt_calls; }

}  // namespace host

extern "C" {

int __SCT__cond_resched(void) {
  host::might_sleep("cond_resched");
  ++host::resched_calls;
  std::this_thread::yield();
  return 0;
}

void __SCT__preempt_schedule(void) {
  ++host::preempt_calls;
  std::this_thread::yield();
}
}

EXPORT_SYMBOL(__SCT__cond_resched);
EXPORT_SYMBOL(__SCT__preempt_schedule);
