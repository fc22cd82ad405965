/*
 * Holds simulated time in microseconds under one mutex and derives jiffies from it, so every
 * change of time goes through set_time with the lock held.
 */
#include "kernel/clock.h"

#include <orvik/delay.h>
#include <orvik/export.h>
#include <orvik/jiffies.h>

#include <mutex>

static_assert(host::initial_jiffies == static_cast<unsigned long>(-300l * HZ));

volatile unsigned long jiffies = host::initial_jiffies;
EXPORT_SYMBOL(jiffies);

namespace host {
namespace {

std::mutex clock_mutex;
uint64_t now = 0;
uint64_t waited = 0;

void set_time(uint64_t microseconds) {
  now = microseconds;
  // Recomputing from the total avoids losing fractions of a tick: at 250 ticks a second, two steps
  // of 2000 microseconds make one tick.
  jiffies = initial_jiffies + static_cast<unsigned long>(now * HZ / 1000000);
}

}  // namespace

uint64_t clock_microseconds() {
  std::lock_guard lock(clock_mutex);
  return now;
}

void advance_clock(uint64_t microseconds) {
  std::lock_guard lock(clock_mutex);
  set_time(now + microseconds);
}

void reset_clock() {
  std::lock_guard lock(clock_mutex);
  set_time(0);
  waited = 0;
}

uint64_t busy_wait_microseconds() {
  std::lock_guard lock(clock_mutex);
  return waited;
}

}  // namespace host

// xloops is microseconds times 2^32 / 10^6; round to whole microseconds.
extern "C" void __const_udelay(unsigned long xloops) {
  // Adding 2^31 before the shift rounds to nearest: 4295 loops give 1 microsecond.
  const uint64_t microseconds = (uint64_t{xloops} * 1000000 + (uint64_t{1} << 31)) >> 32;
  std::lock_guard lock(host::clock_mutex);
  host::waited += microseconds;
  host::set_time(host::now + microseconds);
}
EXPORT_SYMBOL(__const_udelay);
