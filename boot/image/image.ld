/* The 32-bit part of the image, linked position independent at 0 and turned
   into a flat binary. Offsets here are 32-bit part offsets; the image builder
   reads the symbols below and lays the file out around them.

   In order: the entry head at offset 0, the payload container, code from the
   entry tail on, read-only data, the initialised data (entry_gdt first, a
   page-aligned start so that it can be its own PE section, image_crc in its
   last 4 bytes, 512-byte aligned end), then the zero-initialised area, which
   the entries clear and the file does not carry. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(image_entry_head)

SECTIONS {
  . = 0;
  .text : {
    image_part_start = .;
    KEEP(*(.head.text))
    KEEP(*(.payload))
    *(.text.image_entry_tail)
    *(.text .text.*)
  }
  .rodata : {
    . = ALIGN(4);
    image_constants_offset = .;
    KEEP(*(.rodata.image_constants))
    header_extension_offset = .;
    KEEP(*(.rodata.header_extension))
    *(.rodata .rodata.*)
  }
  .got : { *(.got) *(.got.plt) *(.igot.plt) }
  .rel.dyn : { *(.rel.dyn) *(.rel.*) }
  .dynsym : { *(.dynsym) }
  .dynstr : { *(.dynstr) }
  .hash : { *(.hash) }
  .dynamic : { *(.dynamic) }

  . = ALIGN(0x1000);
  .data : {
    image_data_offset = .;
    KEEP(*(.data.entry_gdt))
    /* The console's globals and the stub's message level follow, in this
       order; nothing else lies in the initialised data. */
    *(.bss._ZN4boot15console_columnsE)
    *(.bss._ZN4boot12console_rowsE)
    *(.bss._ZN4boot11serial_baseE)
    *(.data._ZN4boot18stub_message_levelE)
    *(.data .data.*)
    . = ALIGN(. + 4, 0x200) - 4;
    image_crc = .;
    LONG(0)
  }
  image_file_end = .;

  .bss (NOLOAD) : {
    KEEP(*(.bss.decompressor_stack))
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
  }
  image_bss_end = .;
  image_memory_end = ALIGN(0x1000);

  /DISCARD/ : { *(.comment) *(.note.*) *(.eh_frame) *(.interp) *(.gnu.hash) }
}

ASSERT(image_entry_head == 0, "the entry head must be the first byte of the 32-bit part")
ASSERT(SIZEOF(.rel.dyn) == 0, "the 32-bit part must run wherever it is loaded: no dynamic relocations")
