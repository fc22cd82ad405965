// The 32-bit boot code's only inline assembly: one wrapper per instruction.
//
// Host builds compile these too but never execute the privileged ones: port
// access goes through port_io_ops and the halt through halt_forever().
#pragma once

#include <boot/types.h>

namespace boot::x86 {

// in al, dx
inline u8 inb(u16 port) {
  u8 value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

// out dx, al
inline void outb(u8 value, u16 port) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

// out dx, ax
inline void outw(u16 value, u16 port) { asm volatile("outw %0, %1" : : "a"(value), "Nd"(port)); }

// Spin-wait hint; also keeps the compiler from folding a polling loop.
inline void pause() { asm volatile("pause" : : : "memory"); }

// Stops until the next interrupt; with interrupts off, for good.
inline void hlt() { asm volatile("hlt" : : : "memory"); }

}  // namespace boot::x86
