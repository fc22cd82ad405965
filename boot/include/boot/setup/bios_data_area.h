// Fields of the BIOS data area (segment 0) that the video code reads.
#pragma once

#include <boot/types.h>

namespace boot {

inline constexpr u16 bda_text_columns = 0x44A;  // word
inline constexpr u16 bda_last_text_row = 0x484;  // byte: rows - 1
inline constexpr u16 bda_char_height = 0x485;    // word: scan lines a character

}  // namespace boot
