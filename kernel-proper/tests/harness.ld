/* Loaded by QEMU's multiboot loader at 1 MiB; its own stack follows. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(harness_entry)
SECTIONS {
  . = 0x100000;
  .text : { KEEP(*(.multiboot)) *(.text.entry) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .bss : {
    *(.bss .bss.*) *(COMMON)
    . = ALIGN(16);
    . += 0x1000;
    harness_stack_top = .;
  }
  /DISCARD/ : { *(.comment) *(.note.*) *(.eh_frame) }
}
