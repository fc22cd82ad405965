// Lock-order checking for the host's sleeping locks that module code takes.
//
// Each checked lock has a rank; a thread must take them in rising rank and
// give them back in reverse. A breach is reported as a kernel fault
// (kernel/faults.h), and the lock is still taken or released so that the run
// goes on.
#pragma once

#include <string>

namespace host {

struct checked_lock {
  const char* name;
  int rank;
};

void lock_order_acquire(const checked_lock& lock);
// False (and reported) when this thread does not hold the lock.
bool lock_order_release(const checked_lock& lock);
bool lock_order_held(const checked_lock& lock);

// Reports a breach found by a caller (a service entered without a lock it
// needs, for example).
void lock_order_report(const std::string& what);

}  // namespace host
