// Where the kernel proper was linked. Its entry point and every p_paddr count
// from the physical start; relocation_list entries are virtual addresses.
#pragma once

#include <boot/types.h>

namespace boot {

inline constexpr u32 kernel_physical_start = 0x1000000;
inline constexpr u32 kernel_virtual_start = 0xC1000000;

// Distance from the physical start to the end of the file-backed contents of
// the kernel proper's last loadable segment: the highest offset a relocation
// may patch. Not part of this library: the image's build defines it from the
// carried kernel (boot_kernel_link_values in cmake/machine.cmake), as
// read-only data; host tests define and set it.
#if defined(BOOT_HOSTED)
extern u32 kernel_relocation_limit;
#else
extern const u32 kernel_relocation_limit;
#endif

}  // namespace boot
