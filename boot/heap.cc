#include <boot/heap.h>

namespace boot {

alignas(8) u8 boot_heap[boot_heap_size];

uintptr_t heap_start;
uintptr_t heap_end;
uintptr_t heap_next;
s32 heap_live;

void* heap_alloc(s32 size) {
  if (size < 0) return nullptr;
  uintptr_t p = heap_next ? heap_next : heap_start;
  p = (p + 7) & ~uintptr_t{7};
  heap_next = p + static_cast<u32>(size);
  if (heap_end != 0 && heap_next >= heap_end) return nullptr;
  ++heap_live;
  return reinterpret_cast<void*>(p);
}

void heap_free(void*) {
  if (--heap_live == 0) heap_next = heap_start;
}

}  // namespace boot
