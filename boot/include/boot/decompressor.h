// The legacy road's main sequence, called by the 32-bit entry's tail in the
// moved copy of the image once its zero-initialised area is cleared.
#pragma once

#include <boot/boot_params.h>
#include <boot/types.h>

namespace boot {

// The scratch block in which a dirty boot_params is rebuilt.
extern u8 wipe_buffer[boot_params_size];

inline constexpr u32 output_alignment_mask = 0x1FFF;  // 8 KiB, as min_alignment_log2 advertises
inline constexpr uintptr_t highest_heap_start = 0x37FFFFFF;

// Prepares the block and the decompressor's globals, sets up the consoles,
// the ACPI root pointer and the heap, lets choose_output_address move the
// output, checks it and unpacks the kernel proper there. Returns the physical
// address to enter it at; every failure ends in fatal_error.
extern "C" u32 decompressor_main(boot_params* block, u32 output);

}  // namespace boot
