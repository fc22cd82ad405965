// Memory outside the setup segment, reached as segment:offset: the BIOS data
// area (segment 0), a VBE mode list, and the text screen that the far copies
// save and restore.
//
// Host builds take segment * 16 + offset as a physical address through
// phys_ptr(), so tests map windows for what they want to be there.
#pragma once

#include <boot/types.h>

namespace boot {

u8 far_read_byte(u16 segment, u16 offset);
u16 far_read_word(u16 segment, u16 offset);

// The far segment of the two copies below; the caller selects it first.
extern u16 far_copy_segment;

// n bytes from offset src of the far segment to dst in the setup segment.
void copy_from_far(void* dst, u16 src, u32 n);
// n bytes from src in the setup segment to offset dst of the far segment.
void copy_to_far(u16 dst, const void* src, u32 n);

}  // namespace boot
