// The lock word holds the holder's processor number plus one, so that a lock
// taken again on the processor that holds it (which on the machine spins
// forever) is reported instead.
#include <orvik/export.h>
#include <orvik/irqflags.h>
#include <orvik/spinlock.h>

#include <string>

#include "kernel/cpu.h"
#include "kernel/faults.h"
#include "kernel/lock_word.h"

namespace {

uint32_t* word(raw_spinlock_t* lock) { return const_cast<uint32_t*>(&lock->lock); }

void acquire(raw_spinlock_t* lock) {
  const uint32_t mine = host::current_cpu() + 1;
  host::preempt_count_change(1);
  if (__atomic_load_n(word(lock), __ATOMIC_RELAXED) == mine) {
    host::report_fault("spin lock recursion on processor " + std::to_string(mine - 1));
    return;
  }
  host::take_lock_word(word(lock), mine);
}

void release(raw_spinlock_t* lock) {
  const uint32_t mine = host::current_cpu() + 1;
  const uint32_t holder = __atomic_load_n(word(lock), __ATOMIC_RELAXED);
  if (holder == 0) {
    host::report_fault("unlock of a spin lock that is not held, on processor " +
                       std::to_string(mine - 1));
  } else {
    if (holder != mine) {
      host::report_fault("spin lock taken on processor " + std::to_string(holder - 1) +
                         " released on processor " + std::to_string(mine - 1));
    }
    __atomic_store_n(word(lock), 0u, __ATOMIC_RELEASE);
  }
  host::preempt_count_change(-1);
}

}  // namespace

extern "C" {

void _raw_spin_lock(raw_spinlock_t* lock) { acquire(lock); }
void _raw_spin_unlock(raw_spinlock_t* lock) { release(lock); }

void _raw_spin_lock_irq(raw_spinlock_t* lock) {
  host::set_local_irqs(false);
  acquire(lock);
}

void _raw_spin_unlock_irq(raw_spinlock_t* lock) {
  release(lock);
  host::set_local_irqs(true);
}

unsigned long _raw_spin_lock_irqsave(raw_spinlock_t* lock) {
  const unsigned long flags = arch_local_irq_save();
  acquire(lock);
  return flags;
}

void _raw_spin_unlock_irqrestore(raw_spinlock_t* lock, unsigned long flags) {
  release(lock);
  arch_local_irq_restore(flags);
}
}

EXPORT_SYMBOL(_raw_spin_lock);
EXPORT_SYMBOL(_raw_spin_unlock);
EXPORT_SYMBOL(_raw_spin_lock_irq);
EXPORT_SYMBOL(_raw_spin_unlock_irq);
EXPORT_SYMBOL(_raw_spin_lock_irqsave);
EXPORT_SYMBOL(_raw_spin_unlock_irqrestore);
