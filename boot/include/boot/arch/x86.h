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

// Masks maskable interrupts.
inline void cli() { asm volatile("cli" : : : "memory"); }

// Stops until the next interrupt; with interrupts off, for good.
inline void hlt() { asm volatile("hlt" : : : "memory"); }

// pushf; pop
inline u32 read_flags() {
  u32 flags;
  asm volatile("pushfl; popl %0" : "=r"(flags) : : "memory");
  return flags;
}

// push; popf
inline void write_flags(u32 flags) { asm volatile("pushl %0; popfl" : : "g"(flags) : "cc", "memory"); }

// mov eax, cr0
inline u32 read_cr0() {
  u32 value;
  asm volatile("movl %%cr0, %0" : "=r"(value));
  return value;
}

// mov cr0, eax
inline void write_cr0(u32 value) { asm volatile("movl %0, %%cr0" : : "r"(value) : "memory"); }

// cpuid: regs receives EAX, EBX, ECX, EDX.
inline void cpuid(u32 leaf, u32 subleaf, u32 regs[4]) {
  asm volatile("cpuid" : "=a"(regs[0]), "=b"(regs[1]), "=c"(regs[2]), "=d"(regs[3]) : "a"(leaf), "c"(subleaf));
}

// fninit: resets the FPU, if there is one.
inline void fninit() { asm volatile("fninit"); }

// fnstsw m16 / fnstcw m16: the no-wait stores leave memory alone when no FPU answers.
inline void fnstsw(u16* status) { asm volatile("fnstsw %0" : "+m"(*status)); }
inline void fnstcw(u16* control) { asm volatile("fnstcw %0" : "+m"(*control)); }

// rdrand r32: true (carry set) when a random value was delivered.
inline bool rdrand(u32* value) {
  bool ok;
  asm volatile("rdrand %0; setc %1" : "=r"(*value), "=qm"(ok) : : "cc");
  return ok;
}

// rdtsc: EDX:EAX.
inline u64 rdtsc() {
  u64 value;
  asm volatile("rdtsc" : "=A"(value));
  return value;
}

// jmp *target with ESI = esi; nothing else is set up.
[[noreturn]] inline void jump_with_esi(u32 target, u32 esi) {
  asm volatile("jmp *%0" : : "r"(target), "S"(esi) : "memory");
  __builtin_unreachable();
}

}  // namespace boot::x86
