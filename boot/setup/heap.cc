/*
 * Hands out setup memory upward from setup_memory_end() without freeing single blocks;
 * setup_heap_reset() drops them all.
 */
#include <boot/setup/heap.h>
#include <boot/setup/stage.h>

namespace boot {

void setup_heap_reset() { setup_heap_next = setup_memory_end(); }

s32 setup_heap_free() { return static_cast<s32>(setup_heap_end - setup_heap_next); }

void* setup_heap_alloc(u32 n, u32 size) {
  // Rounds up to an even offset: 0x5001 becomes 0x5002.
  u32 at = (setup_heap_next + 1) & ~u32{1};
  setup_heap_next = at + n * size;
  return setup_pointer(static_cast<u16>(at));
}

}  // namespace boot
