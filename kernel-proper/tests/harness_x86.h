// The harness's only assembly: its multiboot entry, its inputs (the kernel
// proper, its relocation list, the test's memory script; paths set by the
// build) and the jump into the kernel proper with the boot protocol's
// registers.
#pragma once

#include <stdint.h>

[[noreturn]] inline void enter_kernel(uint32_t entry, uint32_t esi, uint32_t ebx) {
  asm volatile("jmp *%0" : : "r"(entry), "S"(esi), "b"(ebx) : "memory");
  __builtin_unreachable();
}

#if defined(HARNESS_ENTRY)
asm(R"(
        .section .text.entry, "ax"
        .globl harness_entry
harness_entry:
        movl    $harness_stack_top, %esp
        call    harness_main
1:      hlt
        jmp     1b

        .section .rodata.inputs, "a"
        .balign 4
        .globl kernel_elf, relocations_start, relocations_end, memory_script
kernel_elf:
        .incbin ")" HARNESS_KERNEL_ELF R"("
        .balign 4
relocations_start:
        .incbin ")" HARNESS_RELOCATIONS R"("
relocations_end:
        .balign 4
memory_script:
        .incbin ")" HARNESS_MEMORY_SCRIPT R"("
        .text
)");
#endif
