/*
 * Writes text to the serial port and the text-mode screen, skipping the one whose base or
 * dimensions are zero. The screen position is kept in the boot parameters: each write starts from
 * it and stores it back, so the next continues there.
 */
#include <boot/boot_params.h>
#include <boot/console.h>
#include <boot/port_io.h>

namespace boot {

namespace {

constexpr u8 cursor_high_register = 0x0E;
constexpr u8 cursor_low_register = 0x0F;

void serial_write(const char* text) {
  for (; *text != 0; ++text) {
    if (*text == '\n') serial_put_byte('\r');
    serial_put_byte(static_cast<u8>(*text));
  }
}

// The position is a cell number split over two 8-bit registers, each selected through the index
// port before its data is written. Row 2, column 5 of 80 columns is 165: high byte 0, low byte
// 0xA5.
void set_hardware_cursor(u32 position) {
  u16 data_port = static_cast<u16>(video_index_port + 1);
  port_io_ops.write_byte(cursor_high_register, video_index_port);
  port_io_ops.write_byte(static_cast<u8>(position >> 8), data_port);
  port_io_ops.write_byte(cursor_low_register, video_index_port);
  port_io_ops.write_byte(static_cast<u8>(position), data_port);
}

void screen_write(const char* text) {
  screen_info& screen = current_boot_params->screen_info;
  u32 x = screen.cursor_col;
  u32 y = screen.cursor_row;
  // A stored position off the screen is pulled back to its edge, or the first character would land
  // outside the visible cells.
  if (x >= console_columns) x = console_columns - 1;
  if (y >= console_rows) y = console_rows - 1;

  u8* cells = reinterpret_cast<u8*>(uintptr_t{video_memory});
  for (; *text != 0; ++text) {
    if (*text != '\n') {
      // A cell is two bytes; only the character is written, and the attribute keeps its colour.
      cells[(y * console_columns + x) * 2] = static_cast<u8>(*text);
      if (++x < console_columns) continue;
    }
    x = 0;
    if (y + 1 < console_rows) {
      ++y;
    } else {
      text_scroll();
    }
  }

  screen.cursor_col = static_cast<u8>(x);
  screen.cursor_row = static_cast<u8>(y);
  set_hardware_cursor(y * console_columns + x);
}

}  // namespace

void console_write(const char* text) {
  if (serial_base != 0) serial_write(text);
  if (console_rows != 0 && console_columns != 0) screen_write(text);
}

void console_write_hex(u32 value) {
  for (int shift = 28; shift >= 0; shift -= 4) {
    char digit[2] = {"0123456789abcdef"[(value >> shift) & 0xF], 0};
    console_write(digit);
  }
}

void console_warn(const char* text) {
  console_write("\n\n");
  console_write(text);
  console_write("\n\n");
}

}  // namespace boot
