// The 16-bit setup stage's console: BIOS teletype, and a copy to the early
// serial port once uart_setup has chosen one (serial_base nonzero).
#pragma once

namespace boot {

// A line feed goes out as carriage return, line feed.
void setup_print_char(int ch);
void setup_print(const char* text);

}  // namespace boot
