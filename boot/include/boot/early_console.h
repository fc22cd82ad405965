// Early serial console: choosing a port and a speed from the command line
// ("earlyprintk", then "console") and programming the 16550 UART there.
#pragma once

#include <boot/types.h>

namespace boot {

// ttyS0 and ttyS1.
extern const u16 serial_port_bases[2];

inline constexpr u32 uart_clock_rate = 115200;
inline constexpr s32 default_baud = 9600;

// Programs the UART at base for 8N1 at baud (at least 1) and makes base the
// stage's serial_base. A speed above the clock rate gets the fastest divisor,
// 1: a divisor of 0 is no speed at all.
void uart_setup(u32 base, s32 baud);

// Chooses a port and speed from the command line and calls uart_setup, or
// leaves serial_base at 0.
void early_console_setup();

}  // namespace boot
