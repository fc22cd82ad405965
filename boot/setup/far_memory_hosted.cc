/*
 * Serves far accesses from hosted physical memory: 0x9000:0x0020 becomes address 0x90020. Both
 * copies take their far side from far_copy_segment, which has to be set beforehand.
 */
#include <boot/phys.h>
#include <boot/setup/far_memory.h>

#include <cstring>

namespace boot {

namespace {

u8* far_address(u16 segment, u16 offset) { return phys_ptr<u8>(u32{segment} * 16 + offset); }

}  // namespace

u8 far_read_byte(u16 segment, u16 offset) { return *far_address(segment, offset); }

void copy_from_far(void* dst, u16 src, u32 n) { std::memcpy(dst, far_address(far_copy_segment, src), n); }

void copy_to_far(u16 dst, const void* src, u32 n) { std::memcpy(far_address(far_copy_segment, dst), src, n); }

}  // namespace boot
