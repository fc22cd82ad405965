// The frame of the 16-bit stage: setup_entry (setup_entry.S), which a loader
// reaches through entry_jump, and setup_main, which runs the stage's steps in
// their fixed order and ends in the switch to protected mode.
#pragma once

#include <boot/types.h>

namespace boot {

// Port routines, header copy, legacy command line, console, heap limit,
// processor check, the probes, the display mode, protected mode.
[[noreturn]] void setup_main();

// Legacy command-line protocol: a word pair in the loaded boot sector.
inline constexpr u16 legacy_cmdline_magic_at = 0x20;
inline constexpr u16 legacy_cmdline_offset_at = 0x22;
inline constexpr u16 legacy_cmdline_magic = 0xA33F;
inline constexpr u16 legacy_cmdline_segment = 0x9000;

// The top of the stage's stack (setup_entry, before it switches stacks): the
// loader's SP when its stack is in the setup segment, else 1 KiB above the
// loader's heap end (load_flags bit 7) or above E; dword aligned, and a top
// of 0 (also after a carry) is 0xFFFC. Reads the loaded header. Runs on the
// loader's stack, so it touches no memory through SS but its own frame.
extern "C" [[gnu::regparm(2)]] u16 setup_stack_top(u32 same_segment, u32 loader_sp);

}  // namespace boot
