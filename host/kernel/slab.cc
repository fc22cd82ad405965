// Blocks come from the C library, sized as the cache says. A block asked for
// without __GFP_ZERO is filled with a pattern, so that code relying on
// zeroed memory it did not ask for shows itself.
#include <orvik/export.h>
#include <orvik/slab.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "kernel/allocation.h"
#include "kernel/cpu.h"
#include "kernel/faults.h"

struct kmem_cache {
  const char* name;
  size_t object_size;
};

namespace {

constexpr uint8_t uninitialised_pattern = 0xa5;
constexpr char block_kind[] = "block";

kmem_cache caches[KMALLOC_SHIFT_HIGH + 1] = {
    {"kmalloc-0", 0},       {"kmalloc-96", 96},     {"kmalloc-192", 192},   {"kmalloc-8", 8},
    {"kmalloc-16", 16},     {"kmalloc-32", 32},     {"kmalloc-64", 64},     {"kmalloc-128", 128},
    {"kmalloc-256", 256},   {"kmalloc-512", 512},   {"kmalloc-1k", 1024},   {"kmalloc-2k", 2048},
    {"kmalloc-4k", 4096},   {"kmalloc-8k", 8192}};

bool known_cache(const kmem_cache* cache) {
  return cache >= &caches[1] && cache < &caches[KMALLOC_SHIFT_HIGH + 1];
}

std::string address_text(const void* address) {
  std::ostringstream text;
  text << address;
  return text.str();
}

}  // namespace

extern "C" {

struct kmem_cache* kmalloc_caches[KMALLOC_TYPES][KMALLOC_SHIFT_HIGH + 1] = {
    {nullptr, &caches[1], &caches[2], &caches[3], &caches[4], &caches[5], &caches[6], &caches[7],
     &caches[8], &caches[9], &caches[10], &caches[11], &caches[12], &caches[13]}};

void* kmalloc_trace(struct kmem_cache* cache, gfp_t flags, size_t size) {
  const auto caller = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  if (!known_cache(cache)) {
    host::report_fault("kmalloc_trace with an unknown cache");
    return nullptr;
  }
  if (size > cache->object_size) {
    host::report_fault("kmalloc_trace of " + std::to_string(size) + " bytes from " + cache->name);
    return nullptr;
  }
  if ((flags & __GFP_DIRECT_RECLAIM) != 0) host::might_sleep("kmalloc_trace");
  if (host::allocation_fails()) return nullptr;
  void* block = std::aligned_alloc(8, (cache->object_size + 7) & ~size_t{7});
  if (block == nullptr) return nullptr;
  std::memset(block, (flags & __GFP_ZERO) != 0 ? 0 : uninitialised_pattern, cache->object_size);
  host::track_allocation(block, block_kind, cache->object_size, caller);
  return block;
}

void kfree(const void* block) {
  if (block == nullptr || block == ZERO_SIZE_PTR) return;
  if (!host::untrack_allocation(block, block_kind)) {
    host::report_fault("kfree of " + address_text(block) + ", which is not an allocated block");
    return;
  }
  std::free(const_cast<void*>(block));
}
}

EXPORT_SYMBOL(kmalloc_caches);
EXPORT_SYMBOL(kmalloc_trace);
EXPORT_SYMBOL(kfree);
