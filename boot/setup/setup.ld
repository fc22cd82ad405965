/* The real-mode part after the protocol_header: linked at its offset in the
   setup segment, 0x26C, the target of entry_jump. The image builder reads
   setup_entry, kernel_version_text, setup_signature and setup_heap_stack_end
   from here; setup_entry.S reads setup_signature, setup_zero_start and
   setup_zero_dwords.

   The flat binary ends with setup_signature; the image builder pads it to
   whole sectors. The zero-initialised area follows in memory only, and
   setup_entry clears it. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(setup_entry)

setup_stack_size = 1024;

SECTIONS {
  . = 0x26C;
  .text : {
    /* What runs before the signature check: in the first setup sector,
       which every loader loads. */
    KEEP(*(.text.setup_entry))
    *(.text.setup_stack_top)
    *(.text._ZN4boot13setup_pointerEt)
    *(.text._ZN4boot16setup_memory_endEv)
    setup_first_code_end = .;
    *(.text .text.*)
  }
  .data : {
    *(.rodata .rodata.*)
    KEEP(*(.data.version_text))
    *(.data .data.*)
    . = ALIGN(4);
    KEEP(*(.setup_signature))
  }
  setup_zero_start = .;
  .bss (NOLOAD) : {
    *(.bss .bss.*)
    . = ALIGN(4);
  }
  setup_memory_end = .;
  setup_zero_dwords = (setup_memory_end - setup_zero_start) / 4;
  setup_heap_stack_end = setup_memory_end + setup_stack_size;
  /* Nothing runs the constructors of globals in the stage. */
  .init_array : { *(.init_array* .ctors*) }

  /DISCARD/ : { *(.comment) *(.note.*) *(.eh_frame) }
}

ASSERT(setup_entry == 0x26C, "setup_entry must follow the protocol_header")
ASSERT(setup_first_code_end <= 0x400, "the code before the signature check outgrows the first setup sector")
ASSERT(setup_signature + 4 == setup_zero_start, "setup_signature must end the initialised data")
ASSERT(setup_heap_stack_end <= 0x10000, "the stage's memory outgrows the setup segment")
ASSERT(SIZEOF(.init_array) == 0, "a global of the 16-bit stage needs a constructor")
