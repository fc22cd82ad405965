/*
 * Hands out address ranges as resources linked under a parent. Each parent's children form a list
 * sorted by start without overlaps, which lets a claim find its place and its only possible
 * conflict in one walk. One mutex guards these lists and the event log, which records claims,
 * refusals and releases made directly under ioport_resource.
 */
#include "ioport.h"

#include <orvik/export.h>
#include <orvik/printk.h>

#include <mutex>

struct resource ioport_resource = {
    .start = 0,
    .end = 0xffff,
    .name = "PCI IO",
    .flags = IORESOURCE_IO,
    .desc = 0,
    .parent = nullptr,
    .sibling = nullptr,
    .child = nullptr,
};
EXPORT_SYMBOL(ioport_resource);

namespace host {
namespace {

// The host keeps its own copy of the claimant's name, so a region outliving
// the module that named it still lists sensibly.
struct claimed_region {
  resource res;
  std::string name;
};
// __release_region casts a resource pointer back to its claimed_region, which works only while res
// is the first member.
static_assert(offsetof(claimed_region, res) == 0);

std::mutex region_lock;
std::vector<io_region_event> events;

void record(decltype(io_region_event::what) what, resource* parent, resource_size_t start, resource_size_t n) {
  if (parent == &ioport_resource) events.push_back({what, start, n});
}

// Both ends are inclusive, so 0x10-0x1f and 0x1f-0x2f overlap, while 0x10-0x1f and 0x20-0x2f do
// not.
bool overlaps(const resource& r, resource_size_t start, resource_size_t end) {
  return r.start <= end && start <= r.end;
}

}  // namespace

std::vector<io_region> claimed_io_regions() {
  std::lock_guard guard(region_lock);
  std::vector<io_region> regions;
  for (resource* r = ioport_resource.child; r; r = r->sibling) regions.push_back({r->start, r->end, r->name});
  return regions;
}

bool io_ports_claimed(resource_size_t start, resource_size_t n) {
  // With n of 0 the end computed below would fall before start.
  if (n == 0) return false;
  resource_size_t end = start + n - 1;
  std::lock_guard guard(region_lock);
  for (resource* r = ioport_resource.child; r; r = r->sibling)
    if (overlaps(*r, start, end)) return true;
  return false;
}

std::vector<io_region_event> io_region_events() {
  std::lock_guard guard(region_lock);
  return events;
}

void clear_io_region_events() {
  std::lock_guard guard(region_lock);
  events.clear();
}

}  // namespace host

using host::claimed_region;
using host::io_region_event;

extern "C" struct resource* __request_region(struct resource* parent, resource_size_t start,
                                             resource_size_t n, const char* name, int flags) {
  if (!parent) return nullptr;
  resource_size_t end = start + n - 1;
  std::lock_guard guard(host::region_lock);
  // An end below start means that the sum wrapped around.
  if (n == 0 || end < start || start < parent->start || end > parent->end) {
    host::record(io_region_event::refused, parent, start, n);
    return nullptr;
  }
  // Skips the regions that end before start. The one it stops at is the first that can overlap; if
  // that begins after end, the new region goes in front of it and the order holds.
  resource** link = &parent->child;
  while (*link && (*link)->end < start) link = &(*link)->sibling;
  if (*link && host::overlaps(**link, start, end)) {
    host::record(io_region_event::refused, parent, start, n);
    return nullptr;
  }
  host::record(io_region_event::claimed, parent, start, n);

  auto* region = new claimed_region{};
  region->name = name ? name : "";
  region->res.start = start;
  region->res.end = end;
  region->res.name = region->name.c_str();
  region->res.flags = static_cast<unsigned long>(flags) | parent->flags | IORESOURCE_BUSY;
  region->res.parent = parent;
  region->res.sibling = *link;
  *link = &region->res;
  return &region->res;
}
EXPORT_SYMBOL(__request_region);

extern "C" void __release_region(struct resource* parent, resource_size_t start, resource_size_t n) {
  resource_size_t end = start + n - 1;
  if (parent) {
    std::lock_guard guard(host::region_lock);
    for (resource** link = &parent->child; *link; link = &(*link)->sibling) {
      resource* r = *link;
      // Only an exact match of both ends releases a region; giving back part of one ends in the
      // warning below, as does a null parent.
      if (r->start == start && r->end == end) {
        *link = r->sibling;
        delete reinterpret_cast<claimed_region*>(r);
        host::record(io_region_event::released, parent, start, n);
        return;
      }
    }
  }
  _printk(KERN_WARNING "Trying to free nonexistent resource <%#06x-%#06x>\n", start, end);
}
EXPORT_SYMBOL(__release_region);
