// Fixed-width types for the image's code. Only freestanding headers here:
// the same code is built for the bare machine, the 16-bit stage and the host.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace boot {

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using u64 = uint64_t;
using s8 = int8_t;
using s16 = int16_t;
using s32 = int32_t;
using s64 = int64_t;

}  // namespace boot
