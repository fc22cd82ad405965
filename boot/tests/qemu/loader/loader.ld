/* Linked high, so that the image, its working area and the chunks of a
   scenario can take the memory below. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(loader_entry)
SECTIONS {
  . = 0x6000000;
  .text : { KEEP(*(.multiboot)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .bss : {
    *(.bss .bss.*) *(COMMON)
    . = ALIGN(16);
    . += 0x2000;
    loader_stack_top = .;
  }
  /DISCARD/ : { *(.comment) *(.note.*) *(.eh_frame) }
}
