// The number allocator. Each idr's map lives on the host and is created on
// the first allocation and dropped when its last number is freed, so that a
// zero-filled idr in a module needs no set-up or tear-down.
#include <orvik/export.h>
#include <orvik/idr.h>

#include <cerrno>
#include <climits>
#include <map>
#include <mutex>

#include "kernel/cpu.h"
#include "kernel/idr_faults.h"

namespace {

using id_map = std::map<int, void*>;

std::mutex idr_lock;
int pending_failure = 0;

id_map* map_of(const idr* idr) { return static_cast<id_map*>(idr->host); }

// Keeps host null whenever the idr holds no numbers, so an emptied idr owns no memory. The caller
// holds idr_lock.
void drop_if_empty(idr* idr) {
  id_map* map = map_of(idr);
  if (map != nullptr && map->empty()) {
    delete map;
    idr->host = nullptr;
  }
}

}  // namespace

namespace host {

void fail_next_idr_alloc(int error) {
  std::lock_guard held(idr_lock);
  pending_failure = error;
}

}  // namespace host

extern "C" void idr_preload(gfp_t gfp) {
  if (gfpflags_allow_blocking(gfp)) host::might_sleep("idr_preload");
}
EXPORT_SYMBOL(idr_preload);

extern "C" void idr_preload_end(void) {}
EXPORT_SYMBOL(idr_preload_end);

extern "C" int idr_alloc(idr* idr, void* ptr, int start, int end, gfp_t gfp) {
  if (gfpflags_allow_blocking(gfp)) host::might_sleep("idr_alloc");
  if (start < 0) return -EINVAL;
  // The end is exclusive, and 0 or less means no limit. The limit is then INT_MAX + 1, which needs
  // the wider type and lets INT_MAX itself be handed out.
  long long limit = end <= 0 ? static_cast<long long>(INT_MAX) + 1 : end;
  std::lock_guard held(idr_lock);
  if (int error = pending_failure) {
    pending_failure = 0;
    return error;
  }
  if (idr->host == nullptr) idr->host = new id_map;
  id_map& map = *map_of(idr);
  long long id = start;
  // Steps over the unbroken run of used numbers from start: with 3, 4 and 6 in use and start 3, it
  // stops at 5, the lowest free number.
  for (auto it = map.lower_bound(start); it != map.end() && it->first == id; ++it) ++id;
  if (id >= limit) {
    // The map may have been created just above, for instance with start and end both 5, and must
    // not stay behind empty.
    drop_if_empty(idr);
    return -ENOSPC;
  }
  map.emplace(static_cast<int>(id), ptr);
  return static_cast<int>(id);
}
EXPORT_SYMBOL(idr_alloc);

extern "C" void* idr_remove(idr* idr, unsigned long id) {
  std::lock_guard held(idr_lock);
  id_map* map = map_of(idr);
  // The range check comes before the cast to int, which could otherwise turn a large id into
  // another, valid number.
  if (map == nullptr || id > INT_MAX) return nullptr;
  auto found = map->find(static_cast<int>(id));
  if (found == map->end()) return nullptr;
  void* ptr = found->second;
  map->erase(found);
  drop_if_empty(idr);
  return ptr;
}
EXPORT_SYMBOL(idr_remove);

// Null can mean an unused number or one stored with a null pointer.
extern "C" void* idr_find(const idr* idr, unsigned long id) {
  std::lock_guard held(idr_lock);
  const id_map* map = map_of(idr);
  if (map == nullptr || id > INT_MAX) return nullptr;
  auto found = map->find(static_cast<int>(id));
  return found == map->end() ? nullptr : found->second;
}
EXPORT_SYMBOL(idr_find);

// Frees the map but not what its pointers refer to. The idr can be used again afterwards.
extern "C" void idr_destroy(idr* idr) {
  std::lock_guard held(idr_lock);
  delete map_of(idr);
  idr->host = nullptr;
}
EXPORT_SYMBOL(idr_destroy);
