/*
 * Finds options on the kernel command line by reading it byte by byte through a line window. Both
 * searches are state machines over words separated by any byte up to the space: compare a word
 * with the option, skip the rest on a mismatch, start afresh at the next separator. They stop at
 * the NUL or at the window's end, whichever comes first.
 */
#include <boot/cmdline.h>
#include <boot/line_window.h>

namespace boot {

namespace {

enum class value_scan { word_start, compare, skip, copy };
enum class flag_scan { word_start, compare, skip };

inline bool is_separator(u8 c) { return c <= ' '; }

inline u32 window_base(u32 line) { return line & ~u32{15}; }

}  // namespace

// Returns the value's full length even when the buffer is too small, or -1 when there is no
// option=. With size 4, ttyS0 stores tty and returns 5.
s32 cmdline_value(u32 line, const char* option, char* buffer, s32 size) {
  if (line == 0) return -1;
  u32 base = window_base(line);
  value_scan state = value_scan::word_start;
  const char* wanted = option;
  s32 length = -1;
  s32 stored = 0;
  for (u32 i = line - base; i < line_window_size; ++i) {
    u8 c = line_window_byte(base, i);
    if (c == 0) break;
    switch (state) {
      case value_scan::word_start:
        if (is_separator(c)) break;
        wanted = option;
        state = value_scan::compare;
        [[fallthrough]];
      case value_scan::compare:
        if (c == '=' && *wanted == 0) {
          // A later match starts the buffer again: the last value wins.
          length = 0;
          stored = 0;
          state = value_scan::copy;
        } else if (is_separator(c)) {
          state = value_scan::word_start;
        } else if (c == static_cast<u8>(*wanted)) {
          ++wanted;
        } else {
          state = value_scan::skip;
        }
        break;
      case value_scan::skip:
        if (is_separator(c)) state = value_scan::word_start;
        break;
      case value_scan::copy:
        if (is_separator(c)) {
          state = value_scan::word_start;
          break;
        }
        if (length < size - 1) buffer[stored++] = static_cast<char>(c);
        ++length;
        break;
    }
  }
  // A size of 0 stores nothing, not even the terminator, so a caller can ask for the length alone.
  if (size != 0) buffer[stored] = 0;
  return length;
}

// Returns the 1-based position of the first whole-word match, 0 when absent: quiet in "ro quiet"
// gives 4.
s32 cmdline_flag(u32 line, const char* option) {
  if (line == 0) return -1;
  u32 base = window_base(line);
  flag_scan state = flag_scan::word_start;
  const char* wanted = option;
  s32 position = 0;
  s32 word_position = 0;
  for (u32 i = line - base; i < line_window_size; ++i) {
    u8 c = line_window_byte(base, i);
    ++position;
    switch (state) {
      case flag_scan::word_start:
        if (c == 0) return 0;
        if (is_separator(c)) break;
        word_position = position;
        wanted = option;
        state = flag_scan::compare;
        [[fallthrough]];
      case flag_scan::compare:
        // The option is used up, so the word must end here too; quietly is skipped when looking
        // for quiet.
        if (*wanted == 0) {
          if (c == 0 || is_separator(c)) return word_position;
          state = flag_scan::skip;
        } else if (c == 0) {
          return 0;
        } else if (is_separator(c)) {
          state = flag_scan::word_start;
        } else if (c == static_cast<u8>(*wanted)) {
          ++wanted;
        } else {
          state = flag_scan::skip;
        }
        break;
      case flag_scan::skip:
        if (c == 0) return 0;
        if (is_separator(c)) state = flag_scan::word_start;
        break;
    }
  }
  return 0;
}

}  // namespace boot
