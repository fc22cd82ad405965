/*
 * Models the processor state that module code sees: an interrupt flag and a preemption count per
 * simulated processor. A thread-local number picks which entry the calling thread acts on, and the
 * exported C functions at the end work through the host functions above them. Changes of the
 * interrupt flag go through set_local_irqs, which also delivers pending lines, except in
 * reset_cpu_state, which writes the flags directly.
 */
#include "kernel/cpu.h"

#include <orvik/export.h>
#include <orvik/irqflags.h>
#include <orvik/sched.h>

#include <atomic>
#include <string>

#include "kernel/faults.h"
#include "kernel/irq.h"
#include "kernel/percpu.h"

extern "C" {
struct cpumask __cpu_possible_mask = {{1}};
unsigned int nr_cpu_ids = 1;
}
EXPORT_SYMBOL(__cpu_possible_mask);
EXPORT_SYMBOL(nr_cpu_ids);

namespace host {
namespace {

struct cpu_state {
  // Atomic because irqs_enabled_on and preempt_count_of let one thread read another processor's
  // entry.
  std::atomic<bool> irqs_enabled{true};
  std::atomic<int> preempt_count{0};
};
cpu_state cpus[max_cpus];
thread_local unsigned this_thread_cpu = 0;

cpu_state& running() { return cpus[this_thread_cpu]; }

}  // namespace

bool set_possible_cpus(uint32_t mask) {
  if (mask == 0 || (mask >> max_cpus) != 0 || percpu_areas_allocated()) return false;
  __cpu_possible_mask.bits[0] = mask;
  // One more than the highest set bit, not the number of bits: mask 0b101 gives 3.
  nr_cpu_ids = 32 - static_cast<unsigned>(__builtin_clz(mask));
  return true;
}

uint32_t possible_cpus() { return static_cast<uint32_t>(__cpu_possible_mask.bits[0]); }

bool cpu_possible(unsigned cpu) { return cpu < max_cpus && ((possible_cpus() >> cpu) & 1) != 0; }

unsigned current_cpu() { return this_thread_cpu; }

bool set_current_cpu(unsigned cpu) {
  if (!cpu_possible(cpu)) return false;
  this_thread_cpu = cpu;
  return true;
}

running_on::running_on(unsigned cpu) : previous_(this_thread_cpu) {
  // On a refusal the thread stays on the processor it had, and the fault is the only sign.
  if (!set_current_cpu(cpu)) report_fault("no possible processor " + std::to_string(cpu));
}

running_on::~running_on() { this_thread_cpu = previous_; }

bool local_irqs_enabled() { return running().irqs_enabled; }
bool irqs_enabled_on(unsigned cpu) { return cpus[cpu].irqs_enabled; }
void set_local_irqs(bool enabled) {
  // The exchange yields the old state, so only a change from off to on delivers; enabling twice
  // does not.
  const bool was_enabled = running().irqs_enabled.exchange(enabled);
  // A line that rose while this processor had interrupts off is taken as
  // soon as they are back on, as the machine does.
  if (enabled && !was_enabled) deliver_pending_irqs();
}
int preempt_count_of(unsigned cpu) { return cpus[cpu].preempt_count; }
void preempt_count_change(int delta) { running().preempt_count += delta; }

void might_sleep(const char* what) {
  const auto& cpu = running();
  if (!cpu.irqs_enabled || cpu.preempt_count != 0) {
    report_fault(std::string("sleeping function called from invalid context: ") + what +
                 " on processor " + std::to_string(this_thread_cpu) +
                 (cpu.irqs_enabled ? "" : " with interrupts off") +
                 (cpu.preempt_count != 0
                      ? " with preemption count " + std::to_string(cpu.preempt_count.load())
                      : ""));
  }
}

void reset_cpu_state() {
  for (auto& cpu : cpus) {
    cpu.irqs_enabled = true;
    cpu.preempt_count = 0;
  }
}

}  // namespace host

extern "C" {

void arch_local_irq_disable(void) { host::set_local_irqs(false); }
void arch_local_irq_enable(void) { host::set_local_irqs(true); }

unsigned long arch_local_save_flags(void) {
  return host::local_irqs_enabled() ? X86_EFLAGS_IF : 0;
}

unsigned long arch_local_irq_save(void) {
  const unsigned long flags = arch_local_save_flags();
  host::set_local_irqs(false);
  return flags;
}

void arch_local_irq_restore(unsigned long flags) {
  // With nested saves the inner restore sees flags of 0 and leaves interrupts off; only the
  // restore of flags saved while they were on enables them and runs pending handlers.
  host::set_local_irqs((flags & X86_EFLAGS_IF) != 0);
}

// Searches from start inclusive and returns size when no bit is left: bits 0b101 with size 3 give
// 2 from start 1, and 3 from start 3.
unsigned long _find_next_bit(const unsigned long* bits, unsigned long size, unsigned long start) {
  constexpr unsigned long word_bits = 8 * sizeof(unsigned long);
  for (unsigned long bit = start; bit < size; ++bit) {
    if ((bits[bit / word_bits] >> (bit % word_bits)) & 1ul) return bit;
  }
  return size;
}

void __preempt_count_add(int value) { host::preempt_count_change(value); }

bool __preempt_count_dec_and_test(void) {
  host::preempt_count_change(-1);
  const int count = host::preempt_count_of(host::current_cpu());
  if (count < 0) host::report_fault("preemption count below zero");
  return count == 0;
}
}

EXPORT_SYMBOL(arch_local_irq_disable);
EXPORT_SYMBOL(arch_local_irq_enable);
EXPORT_SYMBOL(arch_local_save_flags);
EXPORT_SYMBOL(arch_local_irq_save);
EXPORT_SYMBOL(arch_local_irq_restore);
EXPORT_SYMBOL(_find_next_bit);
EXPORT_SYMBOL(__preempt_count_add);
EXPORT_SYMBOL(__preempt_count_dec_and_test);
