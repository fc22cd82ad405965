#include <boot/setup/console.h>
#include <boot/setup/format.h>
#include <boot/setup/keyboard.h>
#include <boot/setup/video_cards.h>
#include <boot/setup/video_selection.h>

namespace boot {

namespace {

constexpr u8 bell = 0x07;
constexpr u32 scan_request = 0x1CCB7;  // "scan" folded
constexpr s32 three_columns_from = 20;
constexpr u32 typed_digits = 4;

char next_menu_key(char key) {
  if (key == '9') return 'a';
  if (key == 'z' || key == ' ') return ' ';
  return static_cast<char>(key + 1);
}

bool is_digit(u8 c) { return c >= '0' && c <= '9'; }
bool is_letter(u8 c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

u32 digit_value(u8 c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10u; }

void show_modes() {
  s32 total = 0;
  for (const video_card& card : video_cards) total += card.mode_count;
  s32 columns = total >= three_columns_from ? 3 : 1;

  for (s32 c = 0; c < columns; ++c) setup_print("Mode: Resolution:  Type: ");
  setup_print_char('\n');

  char key = '0';
  s32 shown = 0;
  for (const video_card& card : video_cards) {
    for (s32 i = 0; i < card.mode_count; ++i) {
      const video_mode_entry& entry = card.mode_list[i];
      if (!mode_entry_shown(entry)) continue;
      char resolution[32];
      if (entry.mode_depth != 0) {
        setup_sprintf(resolution, "%dx%d", entry.mode_y, entry.mode_depth);
      } else {
        setup_sprintf(resolution, "%d", entry.mode_y);
      }
      u32 number = entry.mode_id != 0 ? entry.mode_id : mode_entry_size_number(entry);
      setup_printf("%c %03X %4dx%-7s %-6s", key, number, entry.mode_x, resolution, card.card_name);
      key = next_menu_key(key);
      if (++shown % columns == 0) setup_print_char('\n');
    }
  }
  if (shown % columns != 0) setup_print_char('\n');
}

// Up to four digits or letters, with backspace; Enter ends the line.
u32 read_typed_number() {
  setup_print("Enter a video mode or \"scan\" to scan for additional modes: ");
  u8 typed[typed_digits];
  u32 count = 0;
  for (;;) {
    u8 key = read_key();
    if (key == key_enter) break;
    if (key == key_backspace) {
      if (count > 0) {
        --count;
        setup_print("\b \b");
      }
    } else if ((is_digit(key) || is_letter(key)) && count < typed_digits) {
      typed[count++] = key;
      setup_print_char(key);
    }
  }
  setup_print_char('\n');
  if (count == 0) return video_mode_current;
  u32 number = 0;
  for (u32 i = 0; i < count; ++i) number = number * 16 + digit_value(typed[i]);
  return number;
}

}  // namespace

u16 video_mode_menu() {
  for (;;) {
    show_modes();
    u32 number = read_typed_number();
    if (number != scan_request) return static_cast<u16>(number);
    probe_video_cards(1);
  }
}

u16 ask_video_mode() {
  setup_print("Press <ENTER> to see video modes available, <SPACE> to continue, or wait 30 sec\n");
  flush_keys();
  for (;;) {
    u8 key = read_key_timeout();
    if (key == 0 || key == ' ') return video_mode_current;
    if (key == key_enter) return video_mode_menu();
    setup_print_char(bell);
  }
}

}  // namespace boot
