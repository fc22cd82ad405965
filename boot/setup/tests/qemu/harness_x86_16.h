// The probe harness's only assembly: the start of its real-mode entry.
#pragma once

// A loader enters with CS = DS + 0x20 paragraphs; a far return to the next
// instruction makes CS = DS so that code offsets are the link's. Then the
// upper half of ESP is cleared and interrupts are enabled (the BIOS
// services need them).
inline void harness_enter_setup_segment() {
  asm volatile(
      "cld\n\t"
      "pushw %%ds\n\t"
      "pushw $1f\n\t"
      "lretw\n"
      "1:\n\t"
      "movzwl %%sp, %%esp\n\t"
      "sti"
      :
      :
      : "memory");
}
