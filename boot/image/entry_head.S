# image_entry_head: the first bytes of the 32-bit part. Entered in flat 32-bit
# protected mode, paging off, ESI = boot_params. Works out where it runs,
# computes the output address, moves the file bytes of the 32-bit part so that
# the part ends at output + working_size and goes on in the moved copy.
#
# Position independent: every address comes from the run-time address of
# `here` plus a link-time distance, so the part carries no relocation.

#include <boot/image_entry.h>

        .section .note.GNU-stack, "", @progbits

        .section .head.text, "ax"
        .code32
        .globl image_entry_head
        .hidden image_entry_head
image_entry_head:
        cld
        cli
        # Until the move the only stack slot is the block's scratch word.
        leal    (BP_SCRATCH + 4)(%esi), %esp
        call    here
here:
        popl    %ebp

        leal    (image_part_start - here)(%ebp), %ebx   # load address
        leal    (ENTRY_GDT - here)(%ebp), %eax
        movl    %eax, 2(%eax)
        lgdt    (%eax)
        movl    $ENTRY_DATA_SELECTOR, %eax
        movl    %eax, %ds
        movl    %eax, %es
        movl    %eax, %fs
        movl    %eax, %gs
        movl    %eax, %ss

        # Output = load address rounded up to load_alignment, at least 16 MiB.
        movl    BP_LOAD_ALIGNMENT(%esi), %eax
        decl    %eax
        leal    (%ebx,%eax), %edx
        notl    %eax
        andl    %eax, %edx
        cmpl    $LOWEST_OUTPUT, %edx
        jae     1f
        movl    $LOWEST_OUTPUT, %edx
1:
        # The moved part ends at output + working_size; EAX becomes the
        # distance by which everything moves up.
        movl    BP_WORKING_SIZE(%esi), %eax
        addl    %edx, %eax
        leal    (image_memory_end - here)(%ebp), %ecx
        subl    %ebx, %ecx
        subl    %ecx, %eax
        subl    %ebx, %eax

        leal    (decompressor_stack_end - here)(%ebp,%eax), %esp
        pushl   $0
        popfl
        pushl   %esi

        # Top down, since the copy may overlap the original from above.
        leal    (image_file_end - here)(%ebp), %ecx
        subl    %ebx, %ecx
        shrl    $2, %ecx
        leal    -4(%ebx,%ecx,4), %esi
        leal    (%esi,%eax), %edi
        std
        rep movsl
        cld

        popl    %esi
        leal    (ENTRY_GDT - here)(%ebp,%eax), %ecx
        movl    %ecx, 2(%ecx)
        lgdt    (%ecx)
        leal    (image_entry_tail - here)(%ebp,%eax), %ecx
        jmp     *%ecx

        # The decompressor's stack, at the start of the zero-initialised area.
        .section .bss.decompressor_stack, "aw", @nobits
        .balign 16
        .globl decompressor_stack
        .hidden decompressor_stack
decompressor_stack:
        .skip   DECOMPRESSOR_STACK_SIZE
decompressor_stack_end:
