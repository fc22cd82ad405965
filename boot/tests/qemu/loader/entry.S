# The test loader's multiboot header and entry, and its jump into the image.

        .section .note.GNU-stack, "", @progbits

        .section .multiboot, "a"
        .balign 4
        .long   0x1BADB002
        .long   0x00000003                  # modules page aligned, memory map wanted
        .long   -(0x1BADB002 + 0x00000003)

        .text
        .code32
        .globl loader_entry
loader_entry:
        movl    $loader_stack_top, %esp
        pushl   %ebx                        # multiboot information
        pushl   %eax                        # multiboot magic
        call    loader_main
1:      hlt
        jmp     1b

# enter_image(entry, block): the 32-bit boot protocol's registers, with the
# direction flag set and EBX not zero so that the image must put both right.
        .globl enter_image
enter_image:
        movl    4(%esp), %eax
        movl    8(%esp), %esi
        movl    $0x5A5A5A5A, %ebx
        std
        jmp     *%eax
