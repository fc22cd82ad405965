// Fault injection for the number allocator.
#pragma once

namespace host {

// The next idr_alloc returns `error` (negative) without allocating.
void fail_next_idr_alloc(int error);

}  // namespace host
