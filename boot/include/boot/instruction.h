// The processor instructions that the processor probe and the boot entropy
// use, at a link-time seam: the image links instruction_machine.cc (the
// wrappers of arch/x86.h), host tests link instruction_hosted.cc, which runs
// them against the programmable processor_model below.
#pragma once

#include <boot/types.h>

#if defined(BOOT_HOSTED)
#include <vector>
#endif

namespace boot::instruction {

u32 read_flags();
void write_flags(u32 flags);
u32 read_cr0();
void write_cr0(u32 value);
// regs receives EAX, EBX, ECX, EDX.
void cpuid(u32 leaf, u32 subleaf, u32 regs[4]);
// FNINIT, then the no-wait stores of the status and control words; without
// an FPU both keep what the caller put there.
void fpu_init_and_store(u16* status, u16* control);
bool rdrand(u32* value);
u64 rdtsc();

#if defined(BOOT_HOSTED)
struct cpuid_leaf {
  u32 leaf;
  u32 subleaf;
  u32 regs[4];
};

// What the hosted instructions see and leave behind. Leaves missing from the
// table read as zeros.
struct processor_model {
  u32 flags = 0x2;
  u32 writable_flags = 0x00240000;  // AC and ID: a processor with CPUID
  u32 cr0 = 0x11;
  std::vector<u32> cr0_writes;
  bool fpu = true;
  std::vector<cpuid_leaf> leaves;
  std::vector<u32> cpuid_calls;  // leaf of every CPUID
  u32 rdrand_failures = 0;       // attempts that fail before one succeeds
  u32 rdrand_value = 0;
  u32 rdrand_attempts = 0;
  u64 tsc = 0;
  u32 tsc_reads = 0;
};

extern processor_model model;
#endif

}  // namespace boot::instruction
