#include "lock_order.h"

#include <algorithm>
#include <vector>

#include "kernel/faults.h"

namespace host {
namespace {

thread_local std::vector<const checked_lock*> held;

}  // namespace

void lock_order_report(const std::string& what) { report_fault(what); }

void lock_order_acquire(const checked_lock& lock) {
  for (const checked_lock* h : held)
    if (h->rank >= lock.rank)
      lock_order_report(std::string("lock order: ") + lock.name + " taken while holding " + h->name);
  held.push_back(&lock);
}

bool lock_order_release(const checked_lock& lock) {
  auto it = std::find(held.rbegin(), held.rend(), &lock);
  if (it == held.rend()) {
    lock_order_report(std::string("lock order: ") + lock.name + " released but not held");
    return false;
  }
  if (it != held.rbegin())
    lock_order_report(std::string("lock order: ") + lock.name + " released before " + held.back()->name);
  held.erase(std::next(it).base());
  return true;
}

bool lock_order_held(const checked_lock& lock) {
  return std::find(held.begin(), held.end(), &lock) != held.end();
}

}  // namespace host
