// Little-endian 32-bit words at any byte address.
#pragma once

#include <boot/types.h>

namespace boot {

using unaligned_u32 = u32 __attribute__((aligned(1), may_alias));

inline u32 load_u32(const void* p) { return *static_cast<const unaligned_u32*>(p); }
inline void store_u32(void* p, u32 value) { *static_cast<unaligned_u32*>(p) = value; }

}  // namespace boot
