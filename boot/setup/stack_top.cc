#include <boot/protocol_header.h>
#include <boot/setup/entry.h>
#include <boot/setup/stage.h>

namespace boot {

namespace {

constexpr u32 stack_size = 1024;
constexpr u32 segment_end = 0x10000;
constexpr u32 dword_mask = ~u32{3};
constexpr u16 segment_end_top = 0xFFFC;

}  // namespace

u16 setup_stack_top(u32 same_segment, u32 loader_sp) {
  u32 top = loader_sp;
  if (!same_segment) {
    const auto* loaded = static_cast<const protocol_header*>(setup_pointer(protocol_header_offset));
    u32 base = (loaded->load_flags & load_flag_heap_end_set) ? u32{loaded->heap_end_offset} : setup_memory_end();
    top = base + stack_size;
    if (top >= segment_end) top = 0;
  }
  top &= dword_mask;
  return top == 0 ? segment_end_top : static_cast<u16>(top);
}

}  // namespace boot
