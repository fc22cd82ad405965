/*
 * Identifies the processor once and keeps the result in the shared cpu record. probe_cpu tests the
 * FPU, then checks that CPUID exists before reading vendor, family, model and feature words from
 * its leaves. cpu_has runs the probe on demand, so its callers need no set-up call.
 */
#include <boot/cpu.h>
#include <boot/instruction.h>

namespace boot {

cpu_record cpu;

namespace {

constexpr u32 cr0_emulation = 0x4;
constexpr u32 cr0_task_switched = 0x8;
constexpr u32 highest_standard_leaf = 0xFFFF;
constexpr u32 extended_base = 0x80000000;
constexpr u32 highest_extended_leaf = 0x8000FFFF;
constexpr u32 memory_encryption_leaf = 0x8000001F;

void set_cap(u32 bit) { cpu.cpu_caps[bit / 32] |= u32{1} << (bit % 32); }

void store_vendor_word(u32 at, u32 word) {
  for (u32 i = 0; i < 4; ++i) cpu.cpu_vendor[at + i] = static_cast<char>(word >> (8 * i));
}

// FNINIT answered by a working FPU leaves a zero status and the default
// control word; the presets survive when nothing answers.
bool fpu_answers() {
  u32 cr0 = instruction::read_cr0();
  // With either bit set, FPU instructions would trap instead of running. The bits stay cleared
  // afterwards.
  if (cr0 & (cr0_emulation | cr0_task_switched)) instruction::write_cr0(cr0 & ~(cr0_emulation | cr0_task_switched));
  u16 status = 0xFFFF;
  u16 control = 0xFFFF;
  instruction::fpu_init_and_store(&status, &control);
  // The default control word 0x037F masked with 0x103F gives 0x003F; the preset 0xFFFF gives
  // 0x103F and fails.
  return status == 0 && (control & 0x103F) == 0x003F;
}

}  // namespace

void cpuid_read(u32 leaf, u32 subleaf, u32* a, u32* b, u32* c, u32* d) {
  u32 regs[4];
  instruction::cpuid(leaf, subleaf, regs);
  *a = regs[0];
  *b = regs[1];
  *c = regs[2];
  *d = regs[3];
}

// Flips the bit, reads it back and restores the flags; a processor lacking the feature leaves the
// bit unchanged.
bool eflags_bit_writable(u32 mask) {
  u32 saved = instruction::read_flags();
  instruction::write_flags(saved ^ mask);
  u32 changed = instruction::read_flags();
  instruction::write_flags(saved);
  return ((saved ^ changed) & mask) != 0;
}

void probe_cpu() {
  // Marked before the work starts, so a processor without CPUID is not probed again either.
  if (cpu.cpu_probed) return;
  cpu.cpu_probed = true;

  if (fpu_answers()) set_cap(cap_fpu);
  if (!eflags_bit_writable(flag_cpuid)) return;

  u32 a, b, c, d;
  cpuid_read(0, 0, &a, &b, &c, &d);
  u32 max_leaf = a;
  store_vendor_word(0, b);
  // The vendor string comes in the order EBX, EDX, ECX: Genu, ineI, ntel.
  store_vendor_word(4, d);
  store_vendor_word(8, c);

  if (max_leaf >= 1 && max_leaf <= highest_standard_leaf) {
    cpuid_read(1, 0, &a, &b, &c, &d);
    cpu.cpu_caps[4] = c;
    cpu.cpu_caps[0] = d;
    cpu.cpu_family = static_cast<s32>((a >> 8) & 0xF);
    cpu.cpu_model = static_cast<s32>((a >> 4) & 0xF);
    // From family 6 on, the extended model supplies the high digit: signature 0x306A9 gives 0xA +
    // 0x30 = 0x3A.
    if (cpu.cpu_family >= 6) cpu.cpu_model += static_cast<s32>(((a >> 16) & 0xF) << 4);
    cpu.cpu_level = cpu.cpu_family;
  }
  if (max_leaf >= 7) {
    cpuid_read(7, 0, &a, &b, &c, &d);
    cpu.cpu_caps[16] = c;
  }

  cpuid_read(extended_base, 0, &a, &b, &c, &d);
  u32 max_extended = a;
  // An answer outside this range means there are no extended leaves, and their feature words keep
  // their earlier values.
  if (max_extended >= extended_base + 1 && max_extended <= highest_extended_leaf) {
    cpuid_read(extended_base + 1, 0, &a, &b, &c, &d);
    cpu.cpu_caps[6] = c;
    cpu.cpu_caps[1] = d;
  }
  if (max_extended >= memory_encryption_leaf) {
    cpuid_read(memory_encryption_leaf, 0, &a, &b, &c, &d);
    if (b & 0x80000000) set_cap(cap_sme);
  }
}

bool cpu_has(u32 bit) {
  probe_cpu();
  // A bit number beyond the record counts as absent instead of indexing past the array.
  if (bit / 32 >= cpu_caps_words) return false;
  return (cpu.cpu_caps[bit / 32] >> (bit % 32)) & 1;
}

}  // namespace boot
