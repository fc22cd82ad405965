#include <boot/console.h>
#include <boot/string.h>

namespace boot {

u32 console_columns;
u32 console_rows;
u32 video_memory;
u16 video_index_port;

void text_scroll() {
  u8* screen = reinterpret_cast<u8*>(uintptr_t{video_memory});
  u32 row_bytes = console_columns * 2;
  memmove(screen, screen + row_bytes, (console_rows - 1) * row_bytes);
  u8* last_row = screen + (console_rows - 1) * row_bytes;
  for (u32 x = 0; x < console_columns; ++x) last_row[x * 2] = ' ';
}

}  // namespace boot
