// Simulated processors. Each host thread runs as one simulated processor
// (processor 0 unless it says otherwise); each processor has its own
// interrupt flag and preemption count.
#pragma once

#include <orvik/cpumask.h>

#include <cstdint>

namespace host {

constexpr unsigned max_cpus = NR_CPUS;

// Bit n set: processor n is possible. Refused (false) for an empty mask, a
// processor beyond max_cpus, or while per-processor areas are allocated.
bool set_possible_cpus(uint32_t mask);
uint32_t possible_cpus();
bool cpu_possible(unsigned cpu);

unsigned current_cpu();
// Refused (false) for a processor that is not possible.
bool set_current_cpu(unsigned cpu);

// Runs the current thread as `cpu` for the guard's lifetime.
class running_on {
 public:
  explicit running_on(unsigned cpu);
  ~running_on();
  running_on(const running_on&) = delete;
  running_on& operator=(const running_on&) = delete;

 private:
  unsigned previous_;
};

bool local_irqs_enabled();
bool irqs_enabled_on(unsigned cpu);
// Turning interrupts back on runs the handlers of lines pending meanwhile.
void set_local_irqs(bool enabled);
int preempt_count_of(unsigned cpu);
void preempt_count_change(int delta);

// Reports a fault when the running processor cannot sleep now (interrupts
// off or preemption disabled); `what` names the caller.
void might_sleep(const char* what);

// Every processor back to interrupts on and preemption count 0.
void reset_cpu_state();

}  // namespace host
