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

// Regions claimed directly under ioport_resource, lowest first.
std::vector<io_region> claimed_io_regions();
// True when any port of start .. start + n - 1 lies in a claimed region.
bool io_ports_claimed(resource_size_t start, resource_size_t n);

}  // namespace host
