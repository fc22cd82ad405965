// Busy waits; also allowed with interrupts off.
#pragma once

extern "C" {
void __const_udelay(unsigned long xloops);
// Never defined: a constant wait this long is a mistake the build refuses.
void __bad_udelay(void);
}

#define MAX_UDELAY_MS 20

// 0x10c7 is 2^32 / 10^6 rounded up: microseconds as a fraction of a second.
// Above 20 ms the product would no longer fit 32 bits.
#define udelay(usecs)                                                          \
  ((__builtin_constant_p(usecs) && (usecs) > MAX_UDELAY_MS * 1000) ? __bad_udelay() \
                                                                   : __const_udelay((usecs) * 0x10c7ul))
