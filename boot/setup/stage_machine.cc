#include <boot/arch/x86_16.h>
#include <boot/setup/heap.h>
#include <boot/setup/stage.h>

// The end of the stage's memory image, from its linker script.
extern "C" char setup_memory_end[];

namespace boot {

namespace {

u16 offset_of(const void* p) { return static_cast<u16>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// Both start at E: an empty heap until setup_main sets the limit.
u32 setup_heap_next = reinterpret_cast<uintptr_t>(::setup_memory_end);
u32 setup_heap_end = reinterpret_cast<uintptr_t>(::setup_memory_end);

u16 setup_segment() { return x86_16::data_segment(); }
u16 current_fs() { return x86_16::fs_segment(); }
u16 current_gs() { return x86_16::gs_segment(); }
u16 setup_memory_end() { return offset_of(::setup_memory_end); }
void* setup_pointer(u16 offset) { return reinterpret_cast<void*>(uintptr_t{offset}); }
u32 current_stack_pointer() { return x86_16::stack_pointer(); }
u16 far_segment(const void*) { return x86_16::data_segment(); }
u16 far_offset(const void* p) { return offset_of(p); }

}  // namespace boot
