#include <boot/setup/bios.h>
#include <boot/setup/far_memory.h>
#include <boot/setup/heap.h>
#include <boot/setup/stage.h>
#include <boot/setup/video_selection.h>

namespace boot {

saved_text_screen saved_screen;

namespace {

constexpr u32 cell_bytes = 2;
constexpr u32 spare_cells = 256;
constexpr u16 blank_cell = 0x0720;  // a space, attribute 7

s32 min(s32 a, s32 b) { return a < b ? a : b; }

void blank_cells(u16 at, s32 count) {
  static const u16 blank = blank_cell;
  for (s32 i = 0; i < count; ++i) copy_to_far(static_cast<u16>(at + i * cell_bytes), &blank, cell_bytes);
}

}  // namespace

void save_screen() {
  s32 cells = saved_screen.cols * saved_screen.rows;
  if (setup_heap_free() < (cells + static_cast<s32>(spare_cells)) * static_cast<s32>(cell_bytes)) return;
  u16 copy = static_cast<u16>((setup_heap_next + 1) & ~u32{1});
  void* buffer = setup_heap_alloc(static_cast<u32>(cells), cell_bytes);
  far_copy_segment = video_segment;
  copy_from_far(buffer, 0, static_cast<u32>(cells) * cell_bytes);
  saved_screen.copy = copy;
}

void restore_saved_screen() {
  const screen_info& screen = setup_boot_params.screen_info;
  s32 cols = screen.text_cols;
  s32 rows = screen.text_rows;
  s32 kept = min(saved_screen.cols, cols);
  far_copy_segment = video_segment;

  const u8* source = static_cast<const u8*>(setup_pointer(saved_screen.copy));
  u16 at = 0;
  for (s32 row = 0; row < rows; ++row) {
    s32 blanks = cols;
    if (row < saved_screen.rows) {
      copy_to_far(at, source, static_cast<u32>(kept) * cell_bytes);
      source += saved_screen.cols * cell_bytes;
      blanks = cols - kept;
    }
    blank_cells(static_cast<u16>(at + (cols - blanks) * cell_bytes), blanks);
    at = static_cast<u16>(at + cols * cell_bytes);
  }

  bios_regs regs;
  bios_regs_init(&regs);
  regs.eax.h = 0x02;
  regs.ebx.h = 0;
  regs.edx.h = static_cast<u8>(min(saved_screen.cursor_row, rows - 1));
  regs.edx.l = static_cast<u8>(min(saved_screen.cursor_col, cols - 1));
  bios_call(0x10, &regs, nullptr);
  store_cursor_position();
}

}  // namespace boot
