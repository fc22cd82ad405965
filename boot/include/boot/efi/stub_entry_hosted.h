// The host build's ends of the stub's two machine seams, for tests.
#pragma once

#include <boot/boot_params.h>
#include <boot/types.h>

namespace boot {

#if defined(BOOT_HOSTED)
// Thrown where the image would jump to the kernel proper.
struct kernel_entered {
  u32 entry;
  boot_params* params;
};
// Calls of clear_zero_initialised_area so far.
extern u32 zero_area_clears;
#endif

}  // namespace boot
