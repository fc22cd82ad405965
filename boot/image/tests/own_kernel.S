/* A kernel proper of one's own, as small as can be: it says hello on COM1
   and ends QEMU through isa-debug-exit with a value of its own, 0x12, not
   the stand-in's pass; built with HANG_AFTER_HELLO it halts for good
   instead, so that QEMU runs on. Paging is off, so it reaches its message
   at the physical address, an absolute address the image must relocate. */
	.text
	.globl _start
_start:
	movl $(message - 0xC0000000), %esi
	movw $0x3f8, %dx
1:	lodsb
	testb %al, %al
	jz 2f
	outb %al, %dx
	jmp 1b
2:
#ifdef HANG_AFTER_HELLO
	cli
#else
	movw $0xf4, %dx
	movl $0x12, %eax
	outl %eax, %dx
#endif
3:	hlt
	jmp 3b

	.section .rodata
message:
	.asciz "own kernel proper here\n"
