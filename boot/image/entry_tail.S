# image_entry_tail: runs in the moved copy, ESI = boot_params, EDX = the output
# address. Clears the zero-initialised area, has decompressor_main unpack the
# kernel proper and enters it with ESI = block and EBX = 0.

#include <boot/image_entry.h>

        .section .note.GNU-stack, "", @progbits

        .section .text.image_entry_tail, "ax"
        .code32
        .globl image_entry_tail
        .hidden image_entry_tail
image_entry_tail:
        call    here
here:
        popl    %ebx

        # The stack is empty here, so clearing it with the rest loses nothing.
        leal    (image_file_end - here)(%ebx), %edi
        leal    (image_bss_end - here)(%ebx), %ecx
        subl    %edi, %ecx
        shrl    $2, %ecx
        xorl    %eax, %eax
        rep stosl

        subl    $8, %esp
        pushl   %edx
        pushl   %esi
        call    decompressor_main
        xorl    %ebx, %ebx
        jmp     *%eax
