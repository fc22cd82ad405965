# A boot loader of the old kind, for the boot tests: a boot-protocol image of
# its own that QEMU's -kernel loader starts, with build/bootimage given as
# its initial RAM disk. It copies the image's real-mode part to segment
# 0x3000 and its 32-bit part to 1 MiB with the BIOS block move (int 15h
# AH=87h), then enters the real-mode entry as an old loader would: heap flag
# clear, the command line through the 0xA33F word pair of the boot sector
# (copied from where QEMU put this loader's own), loader type 0xFF, and a
# stack outside the setup segment.
#
# Built with FIRST_SETUP_SECTOR_ONLY it loads no more than the boot sector
# and the first setup sector, as a loader that misread the sector count
# would, and fills the rest of the setup segment with halt instructions: what
# the stage runs or prints there is not its own.

        .section .note.GNU-stack, "", @progbits
        .code16
        .section .text, "ax"

        .org    0x1F1
        .byte   1                       # one setup sector: the code below
        .org    0x1FE
        .word   0xAA55
        .org    0x200
        jmp     start
        .ascii  "HdrS"
        .word   0x0203                  # an initial RAM disk and its limit
        .org    0x211
        .byte   0x01                    # loaded at 1 MiB
        .org    0x22C
        .long   0x37FFFFFF              # highest RAM disk address

        .set    STAGE_SEGMENT, 0x3000
        .set    STAGE, 0x30000
        .set    STACK_SEGMENT, 0x5000
        .set    CMDLINE_OFFSET, 0x7000
        .set    QEMU_CMDLINE_SEGMENT, 0x2000

start:
        cld
        movw    %cs, %ax
        subw    $0x20, %ax
        movw    %ax, %ds
        movw    %ax, %es

        # The real-mode part: the first 64 KiB of the image cover it.
        movl    0x218, %eax             # where QEMU put the image
        movl    %eax, source
        movl    $STAGE, target
#ifdef FIRST_SETUP_SECTOR_ONLY
        movl    $0x400, %ecx
        call    block_move
        pushw   %es
        movw    $STAGE_SEGMENT, %ax
        movw    %ax, %es
        movw    $0x400, %di
        movw    $0x10000 - 0x400, %cx
        movb    $0xF4, %al              # hlt
        rep stosb
        popw    %es
#else
        movl    $0x10000, %ecx
        call    block_move
#endif

        # The 32-bit part follows the real-mode part's sectors.
        pushw   %ds
        movw    $STAGE_SEGMENT, %ax
        movw    %ax, %ds
        movzbl  0x1F1, %ebx
        popw    %ds
        incl    %ebx
        shll    $9, %ebx
        movl    0x218, %eax
        addl    %ebx, %eax
        movl    %eax, source
        movl    $0x100000, target
        movl    0x21C, %edi
        subl    %ebx, %edi              # bytes left
1:
        movl    %edi, %ecx
        cmpl    $0x10000, %ecx
        jbe     2f
        movl    $0x10000, %ecx
2:
        subl    %ecx, %edi
        call    block_move
        addl    %ecx, source
        addl    %ecx, target
        testl   %edi, %edi
        jnz     1b

        # The command line, where the 0xA33F pair will point.
        pushw   %ds
        movw    $QEMU_CMDLINE_SEGMENT, %ax
        movw    %ax, %ds
        movw    $STAGE_SEGMENT, %ax
        movw    %ax, %es
        xorw    %si, %si
        movw    $CMDLINE_OFFSET, %di
        movw    $0x800, %cx
        rep movsb
        popw    %ds

        # The loaded header as an old loader leaves it.
        movw    $STAGE_SEGMENT, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    $0xA33F, 0x20
        movw    $CMDLINE_OFFSET, 0x22
        movb    $0xFF, 0x210            # loader_type: undefined
        movl    $0, 0x218               # no RAM disk: that was the image
        movl    $0, 0x21C
        movl    $0, 0x228               # no command_line_address

        cli
        movw    $STACK_SEGMENT, %ax
        movw    %ax, %ss
        movl    $0x1000, %esp
        sti
        ljmp    $STAGE_SEGMENT + 0x20, $0

# ECX bytes (at most 64 KiB, even) from `source` to `target` through the
# BIOS; stops the machine when the BIOS refuses.
block_move:
        pushal
        movl    source, %eax
        movw    %ax, gdt + 0x12
        shrl    $16, %eax
        movb    %al, gdt + 0x14
        movb    %ah, gdt + 0x17
        movl    target, %eax
        movw    %ax, gdt + 0x1A
        shrl    $16, %eax
        movb    %al, gdt + 0x1C
        movb    %ah, gdt + 0x1F
        incl    %ecx
        shrl    $1, %ecx                # words
        movw    $gdt, %si
        movb    $0x87, %ah
        int     $0x15
        jc      3f
        popal
        ret
3:
        hlt
        jmp     3b

        .balign 4
source: .long   0
target: .long   0
gdt:
        .quad   0, 0
        .word   0xFFFF, 0
        .byte   0, 0x93, 0, 0           # source
        .word   0xFFFF, 0
        .byte   0, 0x93, 0, 0           # target
        .quad   0, 0

        .org    0x400
        .fill   512, 1, 0               # the 32-bit part QEMU wants to load
