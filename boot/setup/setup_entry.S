# setup_entry: the real-mode entry, reached through entry_jump with DS = the
# setup segment and the loader's SS:SP. Moves onto the stage's own stack in
# the setup segment, makes CS = DS = ES = SS, checks that the loader loaded
# the whole stage, clears the zero-initialised area and calls setup_main.
#
# Everything up to the signature check lies in the first setup sector, which
# every loader loads: this code, the text it prints and setup_stack_top.

        .section .note.GNU-stack, "", @progbits

        .section .text.setup_entry, "ax"
        .code16
        .globl setup_entry
setup_entry:
        movw    %ds, %ax
        movw    %ax, %es
        cld

        # In real mode only SP counts; setup_stack_top addresses its frame
        # through ESP.
        movzwl  %sp, %esp
        movw    %ss, %cx
        movw    %ds, %ax
        cmpw    %cx, %ax
        sete    %al
        movzbl  %al, %eax
        movzwl  %sp, %edx
        calll   setup_stack_top     # regparm: EAX, EDX; the top in AX

        movw    %ds, %cx
        movw    %cx, %ss
        movzwl  %ax, %esp
        sti

        pushw   %ds
        pushw   $1f
        lretw
1:
        cmpl    $0x5A5AAA55, setup_signature
        jne     no_signature

        movw    $setup_zero_start, %di
        movl    $setup_zero_dwords, %ecx
        xorl    %eax, %eax
        rep stosl

        calll   _ZN4boot10setup_mainEv      # boot::setup_main

# The rest of the stage may be missing: teletype output alone, and halt.
no_signature:
        movw    $no_signature_text, %si
2:
        lodsb
        testb   %al, %al
        jz      3f
        movb    $0x0E, %ah
        movw    $0x0007, %bx
        movw    $1, %cx
        int     $0x10
        jmp     2b
3:
        hlt
        jmp     3b

no_signature_text:
        .asciz  "\007No setup signature found...\r\n"
