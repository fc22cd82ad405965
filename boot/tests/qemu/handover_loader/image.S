# The boot image the loader carries, and the base-relocation table the
# firmware wants to see: one empty block, since the loader's code is
# position-independent and holds no absolute address.

        .section .note.GNU-stack, "", @progbits

        .section .rodata.image, "a"
        .balign 16
        .globl carried_image
        .hidden carried_image
carried_image:
        .incbin BOOTIMAGE_PATH
        .globl carried_image_end
        .hidden carried_image_end
carried_image_end:

# The assembler takes a section named .rel* for ELF relocations, so the
# link renames this one.
        .section .pe_reloc, "a", @progbits
        .balign 4
        .long   0                           # page
        .long   10                          # block size: header and one entry
        .word   0                           # padding entry
