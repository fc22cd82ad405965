/*
 * Stands in for the processor's instructions with one shared model, whose fields supply the
 * answers and which logs or counts the CR0 writes, CPUID leaves, RDRAND attempts and time-stamp
 * reads.
 */
#include <boot/instruction.h>

namespace boot::instruction {

processor_model model;

u32 read_flags() { return model.flags; }
// Bits outside writable_flags keep their old value, which is how a processor that refuses to flip
// a flag looks to eflags_bit_writable.
void write_flags(u32 flags) { model.flags = (flags & model.writable_flags) | (model.flags & ~model.writable_flags); }
u32 read_cr0() { return model.cr0; }

void write_cr0(u32 value) {
  model.cr0 = value;
  model.cr0_writes.push_back(value);
}

void cpuid(u32 leaf, u32 subleaf, u32 regs[4]) {
  model.cpuid_calls.push_back(leaf);
  for (const cpuid_leaf& l : model.leaves) {
    if (l.leaf == leaf && l.subleaf == subleaf) {
      for (int i = 0; i < 4; ++i) regs[i] = l.regs[i];
      return;
    }
  }
  for (int i = 0; i < 4; ++i) regs[i] = 0;
}

void fpu_init_and_store(u16* status, u16* control) {
  // Without an FPU both outputs stay untouched, so a caller's presets survive.
  if (!model.fpu) return;
  *status = 0;
  *control = 0x037F;
}

bool rdrand(u32* value) {
  ++model.rdrand_attempts;
  // With rdrand_failures at 2, the third attempt is the first to succeed.
  if (model.rdrand_attempts <= model.rdrand_failures) return false;
  *value = model.rdrand_value;
  return true;
}

u64 rdtsc() {
  ++model.tsc_reads;
  return model.tsc;
}

}  // namespace boot::instruction
