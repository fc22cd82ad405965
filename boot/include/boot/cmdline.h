// Single-option lookups on the kernel command line. They read the line in
// place and never change it; a word ends at every byte <= 0x20 (0xA0 is an
// ordinary byte) and quotes mean nothing. At most the 64 KiB window of
// line_window.h is examined.
#pragma once

#include <boot/types.h>

namespace boot {

// Length of the value of the last word "option=value" (the full length, even
// when the buffer holds less), or -1 when there is none. The buffer receives
// the first size - 1 bytes of that value and a terminator (an empty string
// when nothing matched); size 0 leaves it alone. Line 0: -1 and the buffer is
// not touched.
s32 cmdline_value(u32 line, const char* option, char* buffer, s32 size);

// 1-based position of the first word equal to option, 0 when there is none,
// -1 when line is 0. Only a positive result means the flag is present.
s32 cmdline_flag(u32 line, const char* option);

// command_line_address of current_boot_params; the high half is ignored.
u32 boot_cmdline();
s32 boot_cmdline_value(const char* option, char* buffer, s32 size);
s32 boot_cmdline_flag(const char* option);

}  // namespace boot
