/* Linked as the image expects a kernel proper: virtual 0xC1000000, physical
   0x1000000, entered at the physical address of its first instruction. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(physical_start)
PHDRS { text PT_LOAD FLAGS(5); }
SECTIONS {
  . = 0xC1000000;
  .text : AT(ADDR(.text) - 0xC0000000) { *(.text) *(.rodata) } :text
  /DISCARD/ : { *(.note.gnu.property) }
}
physical_start = ABSOLUTE(_start - 0xC0000000);
