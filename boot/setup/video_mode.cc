#include <boot/setup/bios_data_area.h>
#include <boot/setup/far_memory.h>
#include <boot/setup/format.h>
#include <boot/setup/heap.h>
#include <boot/setup/stage.h>
#include <boot/setup/video.h>
#include <boot/setup/video_cards.h>
#include <boot/setup/video_selection.h>

namespace boot {

u8 probed_classes[2];

namespace {

// Ends the displayed lines where the text does: rows times the character
// height, for a mode set without its own vertical timing.
void recompute_vertical_end() {
  u32 height = far_read_byte(0, bda_char_height);
  u32 rows = forced_rows != 0 ? static_cast<u32>(forced_rows) : far_read_byte(0, bda_last_text_row) + 1u;
  u32 end = rows * height - 1;
  u16 crtc = vga_crtc_base();
  out_idx(static_cast<u8>(in_idx(crtc, 0x11) & ~0x80), crtc, 0x11);  // unlock registers 0-7
  out_idx(static_cast<u8>(end), crtc, 0x12);
  u8 overflow = static_cast<u8>(in_idx(crtc, 0x07) & ~0x42);
  if (end & 0x100) overflow |= 0x02;
  if (end & 0x200) overflow |= 0x40;
  out_idx(overflow, crtc, 0x07);
}

// The first entry the selector names (its position among the entries the
// menu shows, its number, or its size), else the first card whose extra
// range holds it.
s32 set_listed_or_extra(u16 selector) {
  u32 position = 0;
  for (video_card& card : video_cards) {
    for (s32 i = 0; i < card.mode_count; ++i) {
      const video_mode_entry& entry = card.mode_list[i];
      bool shown = mode_entry_shown(entry);
      if ((shown && selector == position) || selector == entry.mode_id || selector == mode_entry_size_number(entry)) {
        return card.set_mode(&entry);
      }
      if (shown) ++position;
    }
  }
  for (video_card& card : video_cards) {
    if (static_cast<u16>(selector - card.extra_first) < card.extra_count) {
      video_mode_entry entry{selector, 0, 0, 0};
      return card.set_mode(&entry);
    }
  }
  return -1;
}

}  // namespace

void probe_video_cards(s32 probe_class) {
  if (probed_classes[probe_class]) return;
  probed_classes[probe_class] = 1;
  for (video_card& card : video_cards) {
    if (card.unsafe_probe == probe_class) card.mode_count = card.probe_modes();
  }
}

s32 apply_video_mode(u16 mode) {
  if (mode == video_mode_current) return 0;
  if (mode == video_mode_normal) mode = video_mode_vga_normal;
  if (mode == video_mode_extended) mode = video_mode_vga_extended;
  s32 result = set_listed_or_extra(static_cast<u16>(mode & ~video_mode_recompute_end));
  if (result != 0) return result;
  if (mode & video_mode_recompute_end) recompute_vertical_end();
  return 0;
}

void choose_video_mode() {
  u16 request = setup_boot_params.protocol_header.video_mode;
  setup_heap_reset();

  save_text_mode();
  const screen_info& screen = setup_boot_params.screen_info;
  saved_screen = {screen.text_cols, screen.text_rows, screen.cursor_col, screen.cursor_row, 0};
  save_screen();
  probe_video_cards(0);

  if (request == video_mode_ask) request = ask_video_mode();
  while (apply_video_mode(request) != 0) {
    setup_printf("Undefined video mode number: %x\n", request);
    request = ask_video_mode();
  }
  setup_boot_params.protocol_header.video_mode = request;

  vbe_read_edid();
  if (graphic_mode) return;
  save_text_mode();
  if (restore_screen && saved_screen.copy != 0) restore_saved_screen();
}

}  // namespace boot
