// Event and timer constants for the stub's one timed wait.
#pragma once

#include <boot/efi/boot_services.h>

namespace boot {

inline constexpr u32 EVT_TIMER = 0x80000000;
inline constexpr EFI_TIMER_DELAY TimerRelative = 2;

// Timer periods count 100-nanosecond units.
inline constexpr u64 timer_units_per_microsecond = 10;

}  // namespace boot
