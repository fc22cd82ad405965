# pm_far_jump(entry, block): protection on, then a far jump through
# setup_gdt's code selector into pm32_trampoline. The jump's offset field is
# linked as the trampoline's offset in the setup segment; the segment's linear
# base is added to it here, since the loader chose the segment.
#
# At the entry: EAX = entry, ESI = block, ECX = EDX = EBX = EBP = EDI = 0,
# CS = 0x10, the data selectors 0x18, TR = 0x20, LDTR = 0, ESP linear.

#include <boot/setup/setup_gdt.h>

        .section .note.GNU-stack, "", @progbits

        .section .text.pm_far_jump, "ax"
        .code16
        .globl pm_far_jump
pm_far_jump:
        movl    4(%esp), %eax           # entry
        movl    8(%esp), %esi           # block
        xorl    %ebx, %ebx
        movw    %cs, %bx
        shll    $4, %ebx                # the setup segment's linear base
        addl    %ebx, pm_jump_offset
        jmp     1f                      # fetch the changed bytes
1:
        movw    $SETUP_DATA_SELECTOR, %cx
        movw    $SETUP_TSS_SELECTOR, %di
        movl    %cr0, %edx
        orb     $1, %dl
        movl    %edx, %cr0
        .byte   0x66, 0xEA              # ljmpl $SETUP_CODE_SELECTOR, $pm32_trampoline
pm_jump_offset:
        .long   pm32_trampoline
        .word   SETUP_CODE_SELECTOR

        .code32
pm32_trampoline:
        movl    %ecx, %ds
        movl    %ecx, %es
        movl    %ecx, %fs
        movl    %ecx, %gs
        movl    %ecx, %ss
        addl    %ebx, %esp
        ltr     %di
        xorl    %ecx, %ecx
        xorl    %edx, %edx
        xorl    %ebx, %ebx
        xorl    %ebp, %ebp
        xorl    %edi, %edi
        lldt    %cx
        jmpl    *%eax
