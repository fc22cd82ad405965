/*
 * Implements the two configuration locks on standard mutexes and reports every acquire and release
 * to the lock-order checker. The semaphore ranks 1 and the configuration lock 2, so a thread that
 * needs both takes the semaphore first.
 */
#include "rtnl_lock.h"

#include <orvik/export.h>
#include <orvik/rtnetlink.h>
#include <orvik/rwsem.h>

#include <mutex>
#include <shared_mutex>

// Serves as an identity only: its address is compared, and the locking itself happens on
// pernet_ops_lock.
struct rw_semaphore pernet_ops_rwsem = {.count = 0, .name = "pernet_ops_rwsem"};
EXPORT_SYMBOL(pernet_ops_rwsem);

namespace host {

const checked_lock pernet_ops_order = {"pernet_ops_rwsem", 1};
const checked_lock rtnl_order = {"rtnl_mutex", 2};

namespace {

std::mutex rtnl_mutex;
std::shared_mutex pernet_ops_lock;

}  // namespace

// Answered from the checker's record, since a std::mutex cannot be asked who holds it.
bool rtnl_held() { return lock_order_held(rtnl_order); }
bool pernet_ops_held() { return lock_order_held(pernet_ops_order); }

}  // namespace host

// Only the namespace-operations semaphore is known to the host.
extern "C" void down_write(struct rw_semaphore* sem) {
  if (sem != &pernet_ops_rwsem) {
    host::lock_order_report("down_write on an unknown semaphore");
    return;
  }
  // Recorded before the thread can block on the lock.
  host::lock_order_acquire(host::pernet_ops_order);
  host::pernet_ops_lock.lock();
}
EXPORT_SYMBOL(down_write);

extern "C" void up_write(struct rw_semaphore* sem) {
  if (sem != &pernet_ops_rwsem) {
    host::lock_order_report("up_write on an unknown semaphore");
    return;
  }
  // Unlocks only what the checker confirms as held; unlocking a mutex the thread does not own is
  // undefined behaviour.
  if (host::lock_order_release(host::pernet_ops_order)) host::pernet_ops_lock.unlock();
}
EXPORT_SYMBOL(up_write);

extern "C" void rtnl_lock(void) {
  host::lock_order_acquire(host::rtnl_order);
  host::rtnl_mutex.lock();
}
EXPORT_SYMBOL(rtnl_lock);

extern "C" void rtnl_unlock(void) {
  if (host::lock_order_release(host::rtnl_order)) host::rtnl_mutex.unlock();
}
EXPORT_SYMBOL(rtnl_unlock);
