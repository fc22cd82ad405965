/*
 * Keeps one mutex-guarded record of allocations for the services that allocate. A service asks
 * allocation_fails whether to fail, then reports a successful block through track_allocation and
 * its release through untrack_allocation. The call counter drives both failure injection and the
 * age order of held_allocations. When a module is unloaded, an observer reports what it still
 * owns.
 */
#include "kernel/allocation.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "kernel/faults.h"
#include "loader/module_loader.h"

namespace host {
namespace {

struct allocation_record {
  std::string kind;
  std::string owner;
  size_t size;
  unsigned long sequence;
};

struct allocation_state {
  std::mutex mutex;
  unsigned long calls = 0;
  unsigned long fail_at = 0;  // call number that fails, 0 for none
  std::map<const void*, allocation_record> held;
};

allocation_state& state() {
  static allocation_state instance;
  return instance;
}

// Memory a module still holds when it goes is reported; it stays allocated,
// since whoever holds the pointer may still use it.
void report_left_behind(const std::string& name, uintptr_t, uintptr_t) {
  // Records are copied under the lock and reported after it is released, so report_fault runs
  // without the mutex held.
  std::vector<allocation_record> left;
  {
    std::lock_guard lock(state().mutex);
    for (auto& [address, record] : state().held) {
      if (record.owner != name) continue;
      left.push_back(record);
      // Clearing the owner keeps a later unload of a module with the same name from reporting this
      // block again.
      record.owner.clear();
    }
  }
  for (const auto& record : left) {
    report_fault("module " + name + " unloaded with a " + std::to_string(record.size) + "-byte " +
                 record.kind + " still allocated");
  }
}

const bool observer_added = (add_unload_observer(report_left_behind), true);

}  // namespace

void fail_allocation_at(unsigned long n) {
  std::lock_guard lock(state().mutex);
  // With 10 calls made so far, n = 1 stores 11, which the next call's increment reaches.
  state().fail_at = n == 0 ? 0 : state().calls + n;
}

bool allocation_fails() {
  std::lock_guard lock(state().mutex);
  ++state().calls;
  if (state().calls != state().fail_at) return false;
  state().fail_at = 0;
  return true;
}

unsigned long allocation_calls() {
  std::lock_guard lock(state().mutex);
  return state().calls;
}

std::vector<held_memory> held_allocations() {
  std::lock_guard lock(state().mutex);
  std::vector<std::pair<unsigned long, held_memory>> ordered;
  for (const auto& [address, record] : state().held) {
    ordered.push_back({record.sequence, {address, record.kind, record.owner, record.size}});
  }
  std::sort(ordered.begin(), ordered.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<held_memory> result;
  for (auto& item : ordered) result.push_back(std::move(item.second));
  return result;
}

void track_allocation(const void* address, const char* kind, size_t size, uintptr_t caller) {
  std::string owner = module_owning(caller);
  std::lock_guard lock(state().mutex);
  state().held[address] = {kind, std::move(owner), size, state().calls};
}

bool untrack_allocation(const void* address, const char* kind) {
  std::lock_guard lock(state().mutex);
  const auto found = state().held.find(address);
  // A mismatched kind is refused and the record stays, so memory must be released as the same kind
  // it was recorded under.
  if (found == state().held.end() || found->second.kind != kind) return false;
  state().held.erase(found);
  return true;
}

}  // namespace host
