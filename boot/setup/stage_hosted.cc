#include <boot/setup/heap.h>
#include <boot/setup/stage.h>

namespace boot {

setup_segment_model setup_model;

u32 setup_heap_next = hosted_memory_end;
u32 setup_heap_end = hosted_memory_end;

u16 setup_segment() { return setup_model.segment; }
u16 current_fs() { return setup_model.fs; }
u16 current_gs() { return setup_model.gs; }
u16 setup_memory_end() { return setup_model.memory_end; }
void* setup_pointer(u16 offset) { return setup_model.memory.data() + offset; }
u32 current_stack_pointer() { return setup_model.stack_pointer; }
u16 far_segment(const void* p) { return static_cast<u16>(reinterpret_cast<uintptr_t>(p) >> 16); }
u16 far_offset(const void* p) { return static_cast<u16>(reinterpret_cast<uintptr_t>(p)); }

void* far_pointer(u16 segment, u16 offset) {
  return reinterpret_cast<void*>((uintptr_t{segment} << 16) | offset);
}

}  // namespace boot
