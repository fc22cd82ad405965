// The kernel proper's only assembly: instruction wrappers for the C++ code
// and, for head.cc alone (KERNEL_PROPER_HEAD), the entry head.
//
// The head runs at the physical address the image placed it at, paging off.
// Every absolute address it uses is a relocated word: `(sym - 0xC0000000)` for
// a physical one, `sym` for a virtual one. It records the entry state, takes
// its own stack, clears its zero-initialised memory (nobody else does), copies
// the boot parameter block and the command line, maps itself at its virtual
// addresses and goes on there with its own descriptor table.
#pragma once

#include <stdint.h>

namespace kernel_proper::x86 {

inline uint8_t inb(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

inline void outb(uint8_t value, uint16_t port) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

inline void pause() { asm volatile("pause" : : : "memory"); }

[[noreturn]] inline void halt_forever() {
  for (;;) asm volatile("cli; hlt" : : : "memory");
}

}  // namespace kernel_proper::x86

#if defined(KERNEL_PROPER_HEAD)
asm(R"(
        .section .text.head, "ax"
        .globl kp_entry
kp_entry:
        movl    $(kp_stack + 8192 - 0xC0000000), %esp
        pushfl
        popl    (kp_entry_eflags - 0xC0000000)
        cli
        cld
        movl    %esi, (kp_entry_esi - 0xC0000000)
        movl    %ebx, (kp_entry_ebx - 0xC0000000)
        movl    %cr0, %eax
        movl    %eax, (kp_entry_cr0 - 0xC0000000)
        movw    %cs, (kp_entry_cs - 0xC0000000)
        movw    %ds, (kp_entry_ds - 0xC0000000)
        movw    %es, (kp_entry_es - 0xC0000000)
        movw    %fs, (kp_entry_fs - 0xC0000000)
        movw    %gs, (kp_entry_gs - 0xC0000000)
        movw    %ss, (kp_entry_ss - 0xC0000000)
        call    1f
1:      popl    %eax
        movl    %eax, (kp_physical_here - 0xC0000000)
        subl    $(1b - kp_entry), %eax
        movl    %eax, (kp_entry_address - 0xC0000000)
        movl    $(1b - 0xC0000000), (kp_physical_linked - 0xC0000000)

        # Zero-initialised memory: nothing before us cleared it.
        movl    $(kp_bss_start - 0xC0000000), %edi
        movl    $(kp_bss_end - 0xC0000000), %ecx
        subl    %edi, %ecx
        shrl    $2, %ecx
        xorl    %eax, %eax
        rep stosl

        # The block and the command line, before anything can overwrite them.
        movl    $(kp_boot_params - 0xC0000000), %edi
        movl    $1024, %ecx
        rep movsl
        movl    (kp_entry_esi - 0xC0000000), %esi
        movl    0x228(%esi), %esi
        testl   %esi, %esi
        jz      2f
        movl    $(kp_command_line - 0xC0000000), %edi
        movl    $512, %ecx
        rep movsl
2:
        # Paging as the firmware may have left it goes; ours maps virtual
        # 0xC0000000 + x to physical x for the first GiB, and the first
        # 3 GiB to themselves.
        movl    %cr0, %eax
        andl    $0x7FFFFFFF, %eax
        movl    %eax, %cr0
        movl    $(kp_page_directory - 0xC0000000), %edi
        xorl    %ecx, %ecx
3:      movl    %ecx, %eax
        cmpl    $768, %eax
        jb      4f
        subl    $768, %eax
4:      shll    $22, %eax
        orl     $0x83, %eax
        movl    %eax, (%edi,%ecx,4)
        incl    %ecx
        cmpl    $1024, %ecx
        jne     3b
        movl    %edi, %cr3
        movl    %cr4, %eax
        andl    $~0x20, %eax
        orl     $0x10, %eax
        movl    %eax, %cr4
        movl    %cr0, %eax
        orl     $0x80000000, %eax
        movl    %eax, %cr0
        movl    $5f, %eax
        jmp     *%eax

5:      lgdt    kp_gdt_pointer
        ljmp    $0x10, $6f
6:      movl    $0x18, %eax
        movl    %eax, %ds
        movl    %eax, %es
        movl    %eax, %fs
        movl    %eax, %gs
        movl    %eax, %ss
        movl    $(kp_stack + 8192), %esp
        call    7f
7:      popl    kp_virtual_here
        movl    $7b, kp_virtual_linked
        call    kernel_main
8:      cli
        hlt
        jmp     8b

        .section .data.head, "aw"
        .balign 8
kp_gdt:
        .quad   0
        .quad   0
        .quad   0x00CF9A000000FFFF
        .quad   0x00CF92000000FFFF
        .balign 4
        .word   0
kp_gdt_pointer:
        .word   0x1F
        .long   kp_gdt

        .text
)");
#endif
