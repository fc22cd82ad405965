/* The real-mode part after the protocol_header: linked at its offset in the
   setup segment, 0x26C, the target of entry_jump. The image builder reads
   setup_entry, kernel_version_text, setup_signature and setup_heap_stack_end
   from here.

   The stage fills 39 setup sectors; until its code is in, the fill keeps the
   real-mode part at that size (0x5000 bytes with the boot sector). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(setup_entry)

setup_stack_size = 1024;

SECTIONS {
  . = 0x26C;
  .text : { KEEP(*(.text.setup_entry)) *(.text .text.*) }
  .data : {
    *(.rodata .rodata.*)
    *(.data.version_text)
    *(.data .data.*)
    . = ALIGN(4);
    KEEP(*(.data.setup_signature))
  }
  /* The stand-in has no zero-initialised data: its memory ends here. */
  setup_memory_end = .;
  setup_heap_stack_end = setup_memory_end + setup_stack_size;

  /* Its last byte: the flat binary is zero-filled up to it. */
  .fill 0x5000 - 1 : { BYTE(0) }

  /DISCARD/ : { *(.comment) *(.note.*) *(.eh_frame) }
}

ASSERT(setup_entry == 0x26C, "setup_entry must follow the protocol_header")
ASSERT(setup_signature + 4 == setup_memory_end, "setup_signature must end the initialised data")
