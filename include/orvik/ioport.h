// I/O port regions: the tree of claimed port ranges under ioport_resource.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint32_t resource_size_t;

struct resource {
  resource_size_t start;
  resource_size_t end;  // inclusive
  const char* name;
  unsigned long flags;
  unsigned long desc;
  struct resource* parent;
  struct resource* sibling;
  struct resource* child;
};
static_assert(sizeof(resource) == 32);

#define IORESOURCE_IO 0x00000100
#define IORESOURCE_BUSY 0x80000000

extern "C" {

extern struct resource ioport_resource;

// Claims start .. start + n - 1 under parent for `name`; null when the range
// is empty, leaves the parent or overlaps a region already claimed.
struct resource* __request_region(struct resource* parent, resource_size_t start,
                                  resource_size_t n, const char* name, int flags);
// Gives back the region claimed with exactly this start and length.
void __release_region(struct resource* parent, resource_size_t start, resource_size_t n);
}
