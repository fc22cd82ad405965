// The display drivers of the 16-bit stage ("video cards"): VGA text modes
// (serving EGA and CGA/MDA/HGC too), VESA BIOS Extension text and linear
// frame buffer modes, and plain BIOS modes. Each card's probe builds its mode
// list in the setup heap; its set switches the display to one entry. The
// table's order is the order of the menu and of every search.
#pragma once

#include <boot/types.h>

namespace boot {

struct video_mode_entry {
  u16 mode_id;
  u16 mode_x;      // columns, or width in pixels
  u16 mode_y;      // rows, or height in pixels
  u16 mode_depth;  // bits per pixel; 0 for text
};
static_assert(sizeof(video_mode_entry) == 8);

// An entry the menu shows, and so one a position counts: both sizes known.
inline bool mode_entry_shown(const video_mode_entry& entry) { return entry.mode_x != 0 && entry.mode_y != 0; }

// Rows times 256 plus columns; above 16 bits for most graphics sizes, which
// no request can name.
inline u32 mode_entry_size_number(const video_mode_entry& entry) { return entry.mode_y * 256u + entry.mode_x; }

struct video_card {
  const char* card_name;
  s32 (*set_mode)(const video_mode_entry* entry);  // 0 success
  s32 (*probe_modes)();                            // entries listed
  const video_mode_entry* mode_list;
  s32 mode_count;    // 0 until probed
  s32 unsafe_probe;  // 1: probed only on the user's "scan"
  u16 extra_first;   // a range set_mode takes without a list entry
  u16 extra_count;
};

inline constexpr u32 video_card_count = 3;
extern video_card video_cards[video_card_count];

// 0 CGA/MDA/HGC, 1 EGA, 2 VGA.
extern s32 video_adapter;
// The text size the last set imposed; 0: the BIOS data area's values hold.
extern s32 forced_cols;
extern s32 forced_rows;
// 1 after the VESA card set a graphics mode.
extern s32 graphic_mode;
// 1 once a set may have cleared the screen.
extern s32 restore_screen;

s32 vga_card_probe();
s32 vga_card_set(const video_mode_entry* entry);
s32 vbe_card_probe();
s32 vbe_card_set(const video_mode_entry* entry);
s32 bios_card_probe();
s32 bios_card_set(const video_mode_entry* entry);

// 1 when some card's list holds an entry with this mode_id.
s32 mode_defined(u16 mode);

// Indexed VGA registers, through port_io_ops.
inline constexpr u16 vga_misc_output_read = 0x3CC;
inline constexpr u16 vga_misc_output_write = 0x3C2;
u8 in_idx(u16 port, u8 index);
void out_idx(u8 value, u16 port, u8 index);
// 0x3D4 (colour) or 0x3B4 (mono), from the miscellaneous output register.
u16 vga_crtc_base();

void vga_set_480_lines();
void vga_set_8x8_font();
void vga_set_8x14_font();
void vga_set_vertical_end(u32 lines);

// 0 when the BIOS took the mode; else -1, with the mode from before the
// selection set again.
s32 bios_set_mode(u8 mode);

// Fills edid_info (0x13 throughout when the display gives nothing).
void vbe_read_edid();

}  // namespace boot
