/* Linked at 0 so that addresses are the PE image's relative ones; the code
   must run wherever the firmware puts it, so no dynamic relocation is
   allowed. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(loader_entry)
SECTIONS {
  . = 0x1000;
  .text : { *(.text .text.*) }
  . = ALIGN(0x1000);
  .rodata : { *(.rodata .rodata.*) *(.got) *(.got.plt) }
  . = ALIGN(0x1000);
  .data : { *(.data .data.*) *(.bss .bss.*) *(COMMON) }
  . = ALIGN(0x1000);
  .reloc : { KEEP(*(.pe_reloc)) }
  .rel.dyn : { *(.rel.dyn) *(.rel.*) }
  /DISCARD/ : { *(.comment) *(.note.*) *(.eh_frame) *(.dynamic) *(.dynsym) *(.dynstr) *(.hash) *(.gnu.hash) *(.interp) }
}
ASSERT(SIZEOF(.rel.dyn) == 0, "the hand-over loader must hold no absolute address");
