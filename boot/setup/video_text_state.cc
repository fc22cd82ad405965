#include <boot/setup/bios.h>
#include <boot/setup/bios_data_area.h>
#include <boot/setup/far_memory.h>
#include <boot/setup/stage.h>
#include <boot/setup/video_cards.h>
#include <boot/setup/video_selection.h>

namespace boot {

u16 video_segment;

namespace {

constexpr u8 mono_text_mode = 7;
constexpr u8 cursor_disabled = 0x20;
constexpr u8 cursor_line = 0x1F;
constexpr u8 video_flag_cursor_hidden = 0x01;
constexpr u8 cga_rows = 25;

}  // namespace

void store_cursor_position() {
  bios_regs regs;
  bios_regs_init(&regs);
  regs.eax.h = 0x03;
  regs.ebx.h = 0;
  bios_call(0x10, &regs, &regs);
  screen_info& screen = setup_boot_params.screen_info;
  screen.cursor_col = regs.edx.l;
  screen.cursor_row = regs.edx.h;
  u8 start = regs.ecx.h;
  u8 end = regs.ecx.l;
  if ((start & cursor_disabled) || (start & cursor_line) > (end & cursor_line)) {
    screen.video_flags |= video_flag_cursor_hidden;
  }
}

void save_text_mode() {
  store_cursor_position();
  bios_regs regs;
  bios_regs_init(&regs);
  regs.eax.h = 0x0F;
  bios_call(0x10, &regs, &regs);
  screen_info& screen = setup_boot_params.screen_info;
  screen.video_mode_now = regs.eax.l & 0x7F;
  screen.video_page = regs.ebx.h;
  video_segment = screen.video_mode_now == mono_text_mode ? 0xB000 : 0xB800;
  screen.font_height = far_read_word(0, bda_char_height);
  screen.text_cols = static_cast<u8>(forced_cols != 0 ? forced_cols : far_read_word(0, bda_text_columns));
  if (forced_rows != 0) {
    screen.text_rows = static_cast<u8>(forced_rows);
  } else {
    screen.text_rows = video_adapter != 0 ? static_cast<u8>(far_read_byte(0, bda_last_text_row) + 1) : cga_rows;
  }
}

}  // namespace boot
