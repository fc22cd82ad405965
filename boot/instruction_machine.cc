/*
 * Forwards each instruction wrapper to its x86 primitive; only the FPU probe combines several.
 */
#include <boot/arch/x86.h>
#include <boot/instruction.h>

namespace boot::instruction {

u32 read_flags() { return x86::read_flags(); }
void write_flags(u32 flags) { x86::write_flags(flags); }
u32 read_cr0() { return x86::read_cr0(); }
void write_cr0(u32 value) { x86::write_cr0(value); }
void cpuid(u32 leaf, u32 subleaf, u32 regs[4]) { x86::cpuid(leaf, subleaf, regs); }

void fpu_init_and_store(u16* status, u16* control) {
  // FNINIT has to come first, since the two stores then show the state it left.
  x86::fninit();
  x86::fnstsw(status);
  x86::fnstcw(control);
}

bool rdrand(u32* value) { return x86::rdrand(value); }
u64 rdtsc() { return x86::rdtsc(); }

}  // namespace boot::instruction
