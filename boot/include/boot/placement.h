// Randomised choice of the physical output address on the legacy road.
#pragma once

#include <boot/types.h>

namespace boot {

// May replace *output and *virtual_address with a random 16 MiB-aligned slot
// of usable memory below the memory limit that keeps clear of everything still
// in use; records the attempt in load_flags bit 1. input_size is not used;
// output_size is the memory the kernel needs from the output address.
void choose_output_address(u32 input, u32 input_size, u32* output, u32 output_size, u32* virtual_address);

}  // namespace boot
