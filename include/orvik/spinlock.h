// Spin locks: one 32-bit word, 0 when unlocked, so zeroed data is an
// unlocked lock.
#pragma once

#include <stdint.h>

struct raw_spinlock {
  volatile uint32_t lock;
};
typedef struct raw_spinlock raw_spinlock_t;

struct spinlock {
  struct raw_spinlock rlock;
};
typedef struct spinlock spinlock_t;
static_assert(sizeof(spinlock_t) == 4);

extern "C" {
void _raw_spin_lock(raw_spinlock_t* lock);
void _raw_spin_unlock(raw_spinlock_t* lock);
// With the running processor's interrupts off while held.
void _raw_spin_lock_irq(raw_spinlock_t* lock);
void _raw_spin_unlock_irq(raw_spinlock_t* lock);
// Returns the interrupt state that the unlock restores.
unsigned long _raw_spin_lock_irqsave(raw_spinlock_t* lock);
void _raw_spin_unlock_irqrestore(raw_spinlock_t* lock, unsigned long flags);
}

#define DEFINE_SPINLOCK(name) spinlock_t name = {{0}}

static inline void spin_lock_init(spinlock_t* lock) { lock->rlock.lock = 0; }
static inline void spin_lock(spinlock_t* lock) { _raw_spin_lock(&lock->rlock); }
static inline void spin_unlock(spinlock_t* lock) { _raw_spin_unlock(&lock->rlock); }
static inline void spin_lock_irq(spinlock_t* lock) { _raw_spin_lock_irq(&lock->rlock); }
static inline void spin_unlock_irq(spinlock_t* lock) { _raw_spin_unlock_irq(&lock->rlock); }
#define spin_lock_irqsave(lock, flags)                 \
  do {                                                 \
    (flags) = _raw_spin_lock_irqsave(&(lock)->rlock);  \
  } while (0)
static inline void spin_unlock_irqrestore(spinlock_t* lock, unsigned long flags) {
  _raw_spin_unlock_irqrestore(&lock->rlock, flags);
}
