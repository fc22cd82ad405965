// Sleeping locks, for process context only.
#pragma once

#include <stdint.h>

struct lock_class_key {
  char unused;
};

struct mutex {
  volatile uint32_t owner;  // 0 when unlocked
  const char* name;
  struct lock_class_key* key;
  uint32_t reserved;
};
static_assert(sizeof(mutex) == 16);

extern "C" {
void __mutex_init(struct mutex* lock, const char* name, struct lock_class_key* key);
void mutex_lock(struct mutex* lock);
void mutex_unlock(struct mutex* lock);
}

// The lock-debugging name is the expression as written, "&dev->mutex".
#define mutex_init(lock)                       \
  do {                                         \
    static struct lock_class_key __key;        \
    __mutex_init((lock), #lock, &__key);       \
  } while (0)
