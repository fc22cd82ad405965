/*
 * Passes far accesses to the x86_16 helpers as segment and offset pairs, with far_copy_segment on
 * the far side of a copy.
 */
#include <boot/arch/x86_16.h>
#include <boot/setup/far_memory.h>

namespace boot {

namespace {

// Near pointers are offsets into the data segment, so 16 bits suffice.
u16 offset_of(const void* p) { return static_cast<u16>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

u8 far_read_byte(u16 segment, u16 offset) { return x86_16::read_far_byte(segment, offset); }

void copy_from_far(void* dst, u16 src, u32 n) {
  x86_16::copy_far(x86_16::data_segment(), offset_of(dst), far_copy_segment, src, n);
}

void copy_to_far(u16 dst, const void* src, u32 n) {
  x86_16::copy_far(far_copy_segment, dst, x86_16::data_segment(), offset_of(src), n);
}

}  // namespace boot
