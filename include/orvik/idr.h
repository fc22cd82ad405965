// Number allocator: maps small non-negative integers to pointers and hands
// out the lowest free number of a range. A zero-filled idr is empty and ready.
#pragma once

#include <stdint.h>

#include <orvik/gfp.h>

struct idr {
  void* host;
};
static_assert(sizeof(idr) == 4);

extern "C" {

// Makes the next idr_alloc with a non-sleeping `gfp` succeed for memory;
// may sleep when `gfp` allows it. Each preload ends with idr_preload_end.
void idr_preload(gfp_t gfp);
void idr_preload_end(void);
// The lowest free number n with start <= n < end (end <= 0: no upper bound),
// now mapped to ptr; or -EINVAL (start < 0), -ENOSPC (none free), -ENOMEM.
int idr_alloc(struct idr* idr, void* ptr, int start, int end, gfp_t gfp);
// Frees the number; returns what it mapped to, or null when it was free.
void* idr_remove(struct idr* idr, unsigned long id);
void* idr_find(const struct idr* idr, unsigned long id);
// Frees every number.
void idr_destroy(struct idr* idr);
}
