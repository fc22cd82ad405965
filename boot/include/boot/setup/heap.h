// The setup heap: a bump area from E (the end of the stage's memory image) up
// to setup_heap_end, offsets in the setup segment. An allocation tests
// nothing: every user first compares setup_heap_free() with what it needs.
// Nothing is freed one by one; a reset discards every allocation.
#pragma once

#include <boot/types.h>

namespace boot {

extern u32 setup_heap_next;  // next free offset
extern u32 setup_heap_end;   // limit; equal to E: no heap

void setup_heap_reset();
// Signed: a cursor beyond the limit is a shortage, not a large free space.
s32 setup_heap_free();
// n items of size bytes at the next even offset.
void* setup_heap_alloc(u32 n, u32 size);

}  // namespace boot
