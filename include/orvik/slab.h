// Memory blocks from the general caches.
#pragma once

#include <orvik/gfp.h>
#include <stddef.h>
#include <stdint.h>

#define KMALLOC_SHIFT_LOW 3
#define KMALLOC_SHIFT_HIGH 13
#define KMALLOC_MAX_CACHE_SIZE (1u << KMALLOC_SHIFT_HIGH)
#define KMALLOC_TYPES 1

// What kmalloc() of 0 bytes returns: not null, and never to be dereferenced.
#define ZERO_SIZE_PTR ((void*)16)

struct kmem_cache;

extern "C" {
// Cache i holds blocks of 2^i bytes; caches 1 and 2 hold 96 and 192.
extern struct kmem_cache* kmalloc_caches[KMALLOC_TYPES][KMALLOC_SHIFT_HIGH + 1];
void* kmalloc_trace(struct kmem_cache* cache, gfp_t flags, size_t size);
void kfree(const void* block);
}

// The cache for a block of `size` bytes; 0 for a size no cache holds.
static inline unsigned int kmalloc_index(size_t size) {
  if (size == 0 || size > KMALLOC_MAX_CACHE_SIZE) return 0;
  if (size <= 8) return 3;
  if (size > 64 && size <= 96) return 1;
  if (size > 128 && size <= 192) return 2;
  unsigned int index = 4;
  while ((1u << index) < size) ++index;
  return index;
}

// Null for sizes above the largest cache.
static inline void* kmalloc(size_t size, gfp_t flags) {
  if (size == 0) return ZERO_SIZE_PTR;
  const unsigned int index = kmalloc_index(size);
  if (index == 0) return 0;
  return kmalloc_trace(kmalloc_caches[0][index], flags, size);
}

static inline void* kzalloc(size_t size, gfp_t flags) { return kmalloc(size, flags | __GFP_ZERO); }
