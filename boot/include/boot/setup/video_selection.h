// The steps of choose_video_mode: the request's numbers, the text state it
// records, the screen it saves and restores, and the prompt and menu that
// turn keys into a request.
#pragma once

#include <boot/types.h>

namespace boot {

inline constexpr u16 video_mode_normal = 0xFFFF;    // 80x25 text
inline constexpr u16 video_mode_extended = 0xFFFE;  // 80x50 (80x43 on EGA)
inline constexpr u16 video_mode_ask = 0xFFFD;
inline constexpr u16 video_mode_current = 0x0F04;
inline constexpr u16 video_mode_vga_normal = 0x0F00;
inline constexpr u16 video_mode_vga_extended = 0x0F01;
inline constexpr u16 video_mode_recompute_end = 0x8000;

// The text screen before selection; copy is its offset in the setup heap
// (0: no copy).
struct saved_text_screen {
  s32 cols;
  s32 rows;
  s32 cursor_col;
  s32 cursor_row;
  u16 copy;
};

extern saved_text_screen saved_screen;
// 0xB000 in mode 7, else 0xB800.
extern u16 video_segment;
// Per probe class: probed already.
extern u8 probed_classes[2];

void probe_video_cards(s32 probe_class);
// 0, a card's nonzero failure, or -1 for a number no card owns.
s32 apply_video_mode(u16 mode);
void save_text_mode();
void store_cursor_position();

// Copies the text screen into the setup heap when there is room for it.
void save_screen();
// Puts the saved text into the top-left corner of the new screen.
void restore_saved_screen();

// "Press <ENTER> ..." with its 30 second wait; a request.
u16 ask_video_mode();
// The list of modes and a typed number; a request.
u16 video_mode_menu();

}  // namespace boot
