/* The probe harness as the real-mode part after the protocol_header, laid
   out like the stage's own link: code, initialised data ending in
   setup_signature, then the zero-initialised area the harness clears. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(setup_entry)

SECTIONS {
  . = 0x26C;
  .text : { KEEP(*(.text.setup_entry)) *(.text .text.*) }
  .data : {
    *(.rodata .rodata.*)
    KEEP(*(.data.version_text))
    *(.data .data.*)
    . = ALIGN(4);
    KEEP(*(.setup_signature))
  }
  setup_bss_start = .;
  .bss : { *(.bss .bss.*) }
  setup_memory_end = .;
  setup_heap_stack_end = setup_memory_end + 1024;
  /DISCARD/ : { *(.comment) *(.note.*) *(.eh_frame) }
}

ASSERT(setup_entry == 0x26C, "setup_entry must follow the protocol_header")
ASSERT(setup_signature + 4 == setup_bss_start, "setup_signature must end the initialised data")
