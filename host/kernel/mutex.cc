// The owner word holds a number unique to the holding thread, so that a
// mutex taken twice by one thread (a deadlock on the machine) or released by
// a thread that does not hold it is reported.
#include <orvik/export.h>
#include <orvik/mutex.h>

#include <atomic>
#include <string>

#include "kernel/cpu.h"
#include "kernel/faults.h"
#include "kernel/lock_word.h"

namespace {

uint32_t thread_token() {
  static std::atomic<uint32_t> next{1};
  thread_local const uint32_t token = next++;
  return token;
}

uint32_t* word(struct mutex* lock) { return const_cast<uint32_t*>(&lock->owner); }

std::string name_of(const struct mutex* lock) {
  return lock->name != nullptr ? lock->name : "(uninitialised mutex)";
}

}  // namespace

extern "C" {

void __mutex_init(struct mutex* lock, const char* name, struct lock_class_key* key) {
  lock->owner = 0;
  lock->name = name;
  lock->key = key;
  lock->reserved = 0;
}

void mutex_lock(struct mutex* lock) {
  host::might_sleep("mutex_lock");
  const uint32_t mine = thread_token();
  if (__atomic_load_n(word(lock), __ATOMIC_RELAXED) == mine) {
    host::report_fault("mutex " + name_of(lock) + " taken again by its holder");
    return;
  }
  host::take_lock_word(word(lock), mine);
}

void mutex_unlock(struct mutex* lock) {
  if (__atomic_load_n(word(lock), __ATOMIC_RELAXED) != thread_token()) {
    host::report_fault("mutex " + name_of(lock) + " released by a thread that does not hold it");
    return;
  }
  __atomic_store_n(word(lock), 0u, __ATOMIC_RELEASE);
}
}

EXPORT_SYMBOL(__mutex_init);
EXPORT_SYMBOL(mutex_lock);
EXPORT_SYMBOL(mutex_unlock);
