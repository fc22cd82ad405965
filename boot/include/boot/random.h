// boot_random: the boot image's source of randomness before the kernel
// proper runs.
#pragma once

#include <boot/types.h>

namespace boot {

// Hashes build_banner and the whole block at current_boot_params (which must
// be set), stirs in RDRAND, the time-stamp counter or, lacking both, the 8254
// timer, and mixes the result. The purpose text is not used.
u32 boot_random(const char* purpose);

}  // namespace boot
