// Host side of the per-processor areas.
#pragma once

#include <cstddef>

namespace host {

// Bytes of each processor's unit: the most all areas together may take.
constexpr size_t percpu_unit_size = 64 * 1024;

// True while any area allocated by module code is held.
bool percpu_areas_allocated();

}  // namespace host
