/* Trial link of the 16-bit objects at the real-mode part's offsets, from
   the roots in .setup_roots: unresolved references fail the build. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(setup_roots)

SECTIONS {
  . = 0x26C;
  .text : { *(.text .text.*) }
  .data : { KEEP(*(.setup_roots)) *(.rodata .rodata.*) *(.data .data.*) }
  .bss : { *(.bss .bss.*) }
  /* Nothing runs the constructors of globals in the stage. */
  .init_array : { *(.init_array* .ctors*) }
  setup_memory_end = .;
  /DISCARD/ : { *(.comment) *(.note.*) *(.eh_frame) }
}

ASSERT(setup_memory_end <= 0x10000, "the 16-bit objects outgrow the setup segment")
ASSERT(SIZEOF(.init_array) == 0, "a global of the 16-bit stage needs a constructor")
