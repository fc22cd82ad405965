// The processor record and the one-shot probe that fills it. Each stage that
// carries this code has its own record.
#pragma once

#include <boot/types.h>

namespace boot {

inline constexpr u32 cpu_caps_words = 22;

// Capability bit n is bit n % 32 of cpu_caps[n / 32].
inline constexpr u32 cap_fpu = 0;      // word 0: leaf 1 EDX
inline constexpr u32 cap_tsc = 4;
inline constexpr u32 cap_rdrand = 158; // word 4: leaf 1 ECX
inline constexpr u32 cap_sme = 261;    // word 8 bit 5: leaf 0x8000001F EBX bit 31

inline constexpr u32 flag_alignment_check = 0x40000;
inline constexpr u32 flag_cpuid = 0x200000;

struct cpu_record {
  s32 cpu_level;   // the family; the 16-bit stage's check sets it by its own rules
  s32 cpu_family;  // leaf 1 bits 8-11, without the extended family
  s32 cpu_model;   // leaf 1 bits 4-7, plus bits 16-19 x 16 from family 6 on
  u32 cpu_caps[cpu_caps_words];
  bool cpu_probed;
  char cpu_vendor[12];  // leaf 0, unterminated
};

extern cpu_record cpu;

// Fills cpu on its first call; later calls return at once.
void probe_cpu();
// Probes, then tests the capability bit (false for a bit beyond the record).
bool cpu_has(u32 bit);
// True when a bit of mask in EFLAGS can be changed.
bool eflags_bit_writable(u32 mask);
void cpuid_read(u32 leaf, u32 subleaf, u32* a, u32* b, u32* c, u32* d);

}  // namespace boot
