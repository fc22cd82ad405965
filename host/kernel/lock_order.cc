#include "lock_order.h"

#include <orvik/printk.h>

#include <algorithm>
#include <mutex>

namespace host {
namespace {

thread_local std::vector<const checked_lock*> held;

std::mutex violations_lock;
std::vector<std::string> violations;

}  // namespace

void lock_order_report(const std::string& what) {
  _printk(KERN_ERR "%s\n", what.c_str());
  std::lock_guard guard(violations_lock);
  violations.push_back(what);
}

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

std::vector<std::string> lock_order_violations() {
  std::lock_guard guard(violations_lock);
  return violations;
}

void lock_order_clear() {
  std::lock_guard guard(violations_lock);
  violations.clear();
}

}  // namespace host
