// The processor's final stop, kept behind a seam so that host tests survive it.
//
// Image build: hlt in an endless loop, leaving the interrupt flag as it is (if
// anything wakes the processor, it halts again).
// Host build: throws boot::halted, which tests catch to see that a path halted.
#pragma once

namespace boot {

#if defined(BOOT_HOSTED)
struct halted {};
#endif

[[noreturn]] void halt_forever();

}  // namespace boot
