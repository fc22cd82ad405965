// How the command-line lookups reach the line: a window of 64 KiB starting at
// base, the line address rounded down to 16 bytes. The 32-bit stage reads it
// flat; the 16-bit stage supplies its own reader through a segment with that
// base.
#pragma once

#include <boot/types.h>

namespace boot {

inline constexpr u32 line_window_size = 0x10000;

// index < line_window_size
u8 line_window_byte(u32 base, u32 index);

}  // namespace boot
