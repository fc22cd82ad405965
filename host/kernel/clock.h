// The host's clock: it moves only when a test advances it or module code
// busy-waits, so every run sees the same times. jiffies follows it, starting
// five minutes before its wrap as on the machine, so that comparisons that
// ignore the wrap fail early.
#pragma once

#include <cstdint>

namespace host {

constexpr unsigned long initial_jiffies = static_cast<unsigned long>(-300l * 250);

uint64_t clock_microseconds();
void advance_clock(uint64_t microseconds);
// Back to time 0 and initial_jiffies.
void reset_clock();
// Microseconds spent in __const_udelay since the process started.
uint64_t busy_wait_microseconds();

}  // namespace host
