// The decompressor's console: an optional early serial port and the VGA text
// screen, plus the fatal halt.
//
// Both outputs are off (the state the image starts in, and the only state of
// the UEFI road) until decompressor_main sets the screen geometry and
// uart_setup sets serial_base; with both off nothing here touches a port, text
// memory or the cursor. The text cursor lives in screen_info of
// current_boot_params, so the kernel proper finds it where the console left it.
#pragma once

#include <boot/types.h>

namespace boot {

extern u32 serial_base;       // I/O base of the serial port; 0 = no serial output
extern u32 console_columns;   // 0 = no screen output
extern u32 console_rows;      // 0 = no screen output
extern u32 video_memory;      // physical base of the text screen
extern u16 video_index_port;  // CRT controller index port; data port is the next

// Waits at most 65535 status reads for the transmitter, then sends the byte.
void serial_put_byte(u8 byte);
// Moves the screen up one row; the last row's characters become spaces and
// its attributes stay.
void text_scroll();
// Serial first (line feed goes out as CR LF), then the screen, then the
// hardware cursor. A cursor found outside the screen is pulled back onto its
// last column or row.
void console_write(const char* text);
// Eight lower-case hexadecimal digits, no prefix, no newline.
void console_write_hex(u32 value);
// "\n\n", the text, "\n\n".
void console_warn(const char* text);
// The warning, " -- System halted", then halt_forever().
[[noreturn]] void fatal_error(const char* text);
[[noreturn]] void overflow_detected();

}  // namespace boot
