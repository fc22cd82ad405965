// The x86 branch converter, decoding direction: turns the absolute targets of
// E8/E9 call and jump instructions back into relative ones.
#pragma once

#include <boot/types.h>

namespace boot::xz {

// Converts buf in place. start is the position of buf[0] in the filter's
// count (the block's start offset). The last four bytes can hold no whole
// instruction and stay as they are.
void x86_decode(u8* buf, size_t size, u32 start);

}  // namespace boot::xz
