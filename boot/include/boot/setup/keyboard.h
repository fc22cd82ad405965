// Keys and the clock, as the video mode prompt and menu read them: int 16h
// for the keyboard, int 1Ah for the real-time clock.
#pragma once

#include <boot/types.h>

namespace boot {

inline constexpr u8 key_enter = 0x0D;
inline constexpr u8 key_backspace = 0x08;
inline constexpr u32 key_timeout_changes = 30;

bool key_available();
// The character code; 0 for a key without one.
u8 read_key();
void flush_keys();
// The clock's seconds (BCD), only compared for change.
u8 rtc_seconds();
// A key, or 0 when the clock's seconds changed 30 times first.
u8 read_key_timeout();

}  // namespace boot
