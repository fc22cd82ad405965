// The 16-bit setup stage's memory: one 64 KiB segment (the setup segment)
// holding the loaded image, the zero-initialised area with the stage's own
// boot_params, the setup heap and the stack. Pointers there are offsets.
//
// Host builds model the segment as a 64 KiB buffer, and carry a far pointer
// as the host pointer's two halves (segment = high, offset = low), which the
// fake BIOS turns back with far_pointer().
#pragma once

#include <boot/boot_params.h>
#include <boot/types.h>

#if defined(BOOT_HOSTED)
#include <vector>
#endif

namespace boot {

// Filled by the stage from the loaded header on; zero before.
extern boot_params setup_boot_params;

// The segment the stage runs in (DS), and FS and GS as they stand.
u16 setup_segment();
u16 current_fs();
u16 current_gs();
// E: the end of the stage's memory image, where the setup heap begins.
u16 setup_memory_end();
// The byte at offset in the setup segment.
void* setup_pointer(u16 offset);
// The stack pointer of the caller (an offset in the setup segment).
u32 current_stack_pointer();

// segment:offset under which a BIOS service reaches p.
u16 far_segment(const void* p);
u16 far_offset(const void* p);

#if defined(BOOT_HOSTED)
inline constexpr u16 hosted_memory_end = 0x5800;

struct setup_segment_model {
  u16 segment = 0x1000;
  u16 memory_end = hosted_memory_end;
  u16 fs = 0;
  u16 gs = 0;
  u32 stack_pointer = 0xFFF0;
  std::vector<u8> memory = std::vector<u8>(0x10000);
};

extern setup_segment_model setup_model;

void* far_pointer(u16 segment, u16 offset);
#endif

}  // namespace boot
