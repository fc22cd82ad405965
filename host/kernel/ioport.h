// Host side of the I/O port regions: what tests and the shell read back.
#pragma once

#include <orvik/ioport.h>

#include <string>
#include <vector>

namespace host {

struct io_region {
  resource_size_t start;
  resource_size_t end;  // inclusive
  std::string name;
};

// One claim or release as it happened, refused claims included.
struct io_region_event {
  enum { claimed, refused, released } what;
  resource_size_t start;
  resource_size_t n;
  bool operator==(const io_region_event&) const = default;
};

// Regions claimed directly under ioport_resource, lowest first.
std::vector<io_region> claimed_io_regions();
// True when any port of start .. start + n - 1 lies in a claimed region.
bool io_ports_claimed(resource_size_t start, resource_size_t n);

// Claims and releases under ioport_resource since the last clear.
std::vector<io_region_event> io_region_events();
void clear_io_region_events();

}  // namespace host
