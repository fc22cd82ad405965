// boot_heap: the decompressor's 64 KiB bump heap.
//
// Blocks are 8-byte aligned and never released one by one: the whole heap is
// rewound when the last live block is freed.
#pragma once

#include <boot/types.h>

namespace boot {

inline constexpr u32 boot_heap_size = 0x10000;

extern u8 boot_heap[boot_heap_size];

extern uintptr_t heap_start;  // 0: not set up yet
extern uintptr_t heap_end;    // 0: no bound
extern uintptr_t heap_next;   // 0: nothing allocated, start at heap_start
extern s32 heap_live;         // allocations not yet released

// NULL for a negative size or when the block would reach heap_end. A refusal
// leaves heap_next past the end, so every later request fails until rewound.
void* heap_alloc(s32 size);
// The pointer is not looked at.
void heap_free(void* block);

}  // namespace boot
