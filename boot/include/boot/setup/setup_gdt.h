// The 16-bit stage's global descriptor table: the flat code and data
// selectors of entry_gdt with the same segments, so the 32-bit entry's switch
// to its own table changes nothing the processor holds, and a task state
// segment for the task register. The selectors are shared with pm_jump.S.
#pragma once

#define SETUP_CODE_SELECTOR 0x10
#define SETUP_DATA_SELECTOR 0x18
#define SETUP_TSS_SELECTOR 0x20

#if !defined(__ASSEMBLER__)
#include <boot/entry_gdt.h>
#include <boot/types.h>

namespace boot {

inline constexpr u32 setup_gdt_entries = 5;

// Written by the processor: the task-register load marks the TSS busy.
extern u64 setup_gdt[setup_gdt_entries];

static_assert(SETUP_CODE_SELECTOR == entry_code_selector);
static_assert(SETUP_DATA_SELECTOR == entry_data_selector);
static_assert(SETUP_TSS_SELECTOR / 8 < setup_gdt_entries);

}  // namespace boot
#endif
