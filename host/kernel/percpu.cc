// Each processor has one unit of percpu_unit_size bytes; an area is an offset
// into the units, handed out as an address inside a window that is mapped
// without access, so that using an area without a processor's offset faults
// at once. __per_cpu_offset[n] leads from the window to processor n's unit.
#include <orvik/export.h>
#include <orvik/percpu.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "kernel/allocation.h"
#include "kernel/cpu.h"
#include "kernel/faults.h"
#include "kernel/percpu.h"

extern "C" {
unsigned long __per_cpu_offset[NR_CPUS];
// Only the export matters: its address is made the per-processor area of
// the variable when the units are set up.
unsigned long this_cpu_off;
}
EXPORT_SYMBOL(__per_cpu_offset);
EXPORT_SYMBOL(this_cpu_off);

namespace host {
namespace {

constexpr char area_kind[] = "per-processor area";

struct percpu_space {
  uint8_t* window = nullptr;
  uint8_t* units = nullptr;
  std::mutex mutex;
  std::map<size_t, size_t> used;  // offset -> size, in the units
  size_t module_areas = 0;

  percpu_space() {
    window = static_cast<uint8_t*>(
        mmap(nullptr, percpu_unit_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    units = static_cast<uint8_t*>(mmap(nullptr, percpu_unit_size * max_cpus,
                                       PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (window == MAP_FAILED || units == MAP_FAILED) std::abort();
    for (unsigned cpu = 0; cpu < max_cpus; ++cpu) {
      __per_cpu_offset[cpu] = reinterpret_cast<uintptr_t>(units + cpu * percpu_unit_size) -
                              reinterpret_cast<uintptr_t>(window);
    }
    // The variable this_cpu_off is itself per-processor: its address is an
    // area, each copy holds the offset of its processor.
    const size_t offset = place(sizeof(unsigned long), alignof(unsigned long));
    __ksymtab_this_cpu_off.address = window + offset;
    for (unsigned cpu = 0; cpu < max_cpus; ++cpu) {
      *reinterpret_cast<unsigned long*>(units + cpu * percpu_unit_size + offset) =
          __per_cpu_offset[cpu];
    }
  }

  // First fit; percpu_unit_size when nothing fits.
  size_t place(size_t size, size_t alignment) {
    size_t candidate = 0;
    for (const auto& [offset, length] : used) {
      candidate = (candidate + alignment - 1) & ~(alignment - 1);
      if (candidate + size <= offset) break;
      candidate = offset + length;
    }
    candidate = (candidate + alignment - 1) & ~(alignment - 1);
    if (candidate + size > percpu_unit_size) return percpu_unit_size;
    used[candidate] = size;
    return candidate;
  }
};

percpu_space& space() {
  static percpu_space instance;
  return instance;
}

const bool space_ready = (space(), true);

std::string address_text(const void* address) {
  std::ostringstream text;
  text << address;
  return text.str();
}

}  // namespace

bool percpu_areas_allocated() {
  auto& s = space();
  std::lock_guard lock(s.mutex);
  return s.module_areas != 0;
}

}  // namespace host

extern "C" {

unsigned long orvik_percpu_segment(void) { return __per_cpu_offset[host::current_cpu()]; }

void __percpu* __alloc_percpu_gfp(size_t size, size_t alignment, gfp_t flags) {
  const auto caller = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  if (size == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0 ||
      size > host::percpu_unit_size || alignment > host::percpu_unit_size) {
    host::report_fault("__alloc_percpu_gfp of " + std::to_string(size) + " bytes aligned to " +
                       std::to_string(alignment));
    return nullptr;
  }
  if ((flags & __GFP_DIRECT_RECLAIM) != 0) host::might_sleep("__alloc_percpu_gfp");
  if (host::allocation_fails()) return nullptr;
  auto& s = host::space();
  size_t offset;
  {
    std::lock_guard lock(s.mutex);
    offset = s.place(size, alignment);
    if (offset == host::percpu_unit_size) return nullptr;
    ++s.module_areas;
  }
  for (unsigned cpu = 0; cpu < host::max_cpus; ++cpu) {
    std::memset(s.units + cpu * host::percpu_unit_size + offset, 0, size);
  }
  void* area = s.window + offset;
  host::track_allocation(area, host::area_kind, size, caller);
  return area;
}

void free_percpu(void __percpu* area) {
  if (area == nullptr) return;
  if (!host::untrack_allocation(area, host::area_kind)) {
    host::report_fault("free_percpu of " + host::address_text(area) +
                       ", which is not an allocated area");
    return;
  }
  auto& s = host::space();
  std::lock_guard lock(s.mutex);
  s.used.erase(static_cast<size_t>(static_cast<uint8_t*>(area) - s.window));
  --s.module_areas;
}
}

EXPORT_SYMBOL(orvik_percpu_segment);
EXPORT_SYMBOL(__alloc_percpu_gfp);
EXPORT_SYMBOL(free_percpu);
