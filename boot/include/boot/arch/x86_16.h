// The 16-bit setup stage's only inline assembly: what only real mode does.
// The instructions that work alike in both modes come from arch/x86.h (the
// compiler's 16-bit mode assembles them with size prefixes).
//
// Real mode here: code, data and stack share the setup segment (CS = DS = ES
// = SS), a pointer is an offset in it and the upper half of ESP is zero.
#pragma once

#include <boot/arch/x86.h>
#include <boot/types.h>

namespace boot::x86_16 {

// mov ax, ds
inline u16 data_segment() {
  u16 segment;
  asm volatile("movw %%ds, %0" : "=rm"(segment));
  return segment;
}

inline u16 fs_segment() {
  u16 segment;
  asm volatile("movw %%fs, %0" : "=rm"(segment));
  return segment;
}

inline u16 gs_segment() {
  u16 segment;
  asm volatile("movw %%gs, %0" : "=rm"(segment));
  return segment;
}

// One byte at segment:offset, through FS (restored).
inline u8 read_far_byte(u16 segment, u16 offset) {
  u8 value;
  asm volatile("pushw %%fs; movw %1, %%fs; movb %%fs:(%2), %0; popw %%fs"
               : "=q"(value)
               : "r"(segment), "b"(offset)
               : "memory");
  return value;
}

// n bytes from src_segment:src to dst_segment:dst, forward: four-byte units,
// then the remaining bytes. DS and ES are restored.
inline void copy_far(u16 dst_segment, u16 dst, u16 src_segment, u16 src, u32 n) {
  u32 units = n >> 2;
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %[dst_segment], %%es\n\t"
      "movw %[src_segment], %%ds\n\t"
      "rep movsl\n\t"
      "movl %[rest], %%ecx\n\t"
      "rep movsb\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+S"(src), "+D"(dst), "+c"(units)
      : [dst_segment] "r"(dst_segment), [src_segment] "r"(src_segment), [rest] "r"(n & 3)
      : "memory");
}

// The stack pointer; its upper half is zero in the stage.
inline u32 stack_pointer() {
  u32 sp;
  asm volatile("movl %%esp, %0" : "=r"(sp));
  return sp;
}

// One dword at segment:offset, through FS (restored).
inline u32 read_far_dword(u16 segment, u16 offset) {
  u32 value;
  asm volatile("pushw %%fs; movw %1, %%fs; movl %%fs:(%2), %0; popw %%fs"
               : "=r"(value)
               : "r"(segment), "b"(offset)
               : "memory");
  return value;
}

inline void write_far_dword(u16 segment, u16 offset, u32 value) {
  asm volatile("pushw %%fs; movw %0, %%fs; movl %2, %%fs:(%1); popw %%fs"
               :
               : "r"(segment), "b"(offset), "r"(value)
               : "memory");
}

// lidt / lgdt from a 6-byte table pointer (limit, then a 32-bit base).
inline void lidt(const void* pointer) { asm volatile("lidtl %0" : : "m"(*static_cast<const u8(*)[6]>(pointer))); }
inline void lgdt(const void* pointer) { asm volatile("lgdtl %0" : : "m"(*static_cast<const u8(*)[6]>(pointer))); }

// Far call through a 16:16 pointer (offset in the low half); the callee ends
// with a far return and may change any register but the segments restored
// here.
inline void far_call(u32 target) {
  asm volatile(
      "pushw %%ds; pushw %%es; pushal; pushl %0; lcallw *(%%esp); addl $4, %%esp; popal; popw %%es; popw %%ds"
      :
      : "r"(target)
      : "memory", "cc");
}

// rdmsr / wrmsr: EDX:EAX.
inline u64 rdmsr(u32 index) {
  u32 low, high;
  asm volatile("rdmsr" : "=a"(low), "=d"(high) : "c"(index));
  return (u64{high} << 32) | low;
}

inline void wrmsr(u32 index, u64 value) {
  asm volatile("wrmsr" : : "c"(index), "a"(static_cast<u32>(value)), "d"(static_cast<u32>(value >> 32)) : "memory");
}

// Register image of one BIOS call, in the order of pushal followed by the
// segment registers and the flags; 44 bytes, 11 dwords.
inline constexpr u32 bios_image_dwords = 11;

// Runs software interrupt `vector` with every register loaded from the
// 44-byte image at request, and stores what the service left into the image
// at result unless it is null. The caller's general registers, FS, GS and
// flags survive; DS and ES come back as CS. The interrupt instruction's vector
// byte is patched when it differs, followed by a jump so the processor fetches
// the new byte.
inline void bios_interrupt(u8 vector, const void* request, void* result) {
  asm volatile(
      "cmpb %%al, 2f+1\n\t"
      "je 1f\n\t"
      "movb %%al, 2f+1\n\t"
      "jmp 1f\n"
      "1:\n\t"
      "pushfl\n\t"
      "pushw %%fs\n\t"
      "pushw %%gs\n\t"
      "pushal\n\t"
      "subw $44, %%sp\n\t"
      "movw %%sp, %%di\n\t"
      "movl $11, %%ecx\n\t"
      "rep movsl\n\t"
      "popal\n\t"
      "popw %%gs\n\t"
      "popw %%fs\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popfl\n"
      "2:\n\t"
      "int $0\n\t"
      "pushfl\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "pushw %%fs\n\t"
      "pushw %%gs\n\t"
      "pushal\n\t"
      "cld\n\t"
      "movzwl %%sp, %%esp\n\t"
      "movw %%cs, %%ax\n\t"
      "movw %%ax, %%ds\n\t"
      "movw %%ax, %%es\n\t"
      // The caller's EDI (the result pointer) lies in its pushal image, just
      // above the 44 bytes stored here.
      "movl 44(%%esp), %%edi\n\t"
      "testl %%edi, %%edi\n\t"
      "jz 3f\n\t"
      "movw %%sp, %%si\n\t"
      "movl $11, %%ecx\n\t"
      "rep movsl\n"
      "3:\n\t"
      "addw $44, %%sp\n\t"
      "popal\n\t"
      "popw %%gs\n\t"
      "popw %%fs\n\t"
      "popfl"
      :
      : "a"(vector), "S"(request), "D"(result)
      : "memory");
}

}  // namespace boot::x86_16
