/* The kernel proper: linked at virtual 0xC1000000, loaded at physical
   0x1000000, entered at its physical head. Two loadable segments and a note
   segment; the image's relocation list is made from the relocations kept by
   --emit-relocs. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(kp_linked_entry)

PHDRS {
  text PT_LOAD FLAGS(5);
  data PT_LOAD FLAGS(6);
  note PT_NOTE FLAGS(4);
}

SECTIONS {
  . = 0xC1000000;
  .text : AT(ADDR(.text) - 0xC0000000) { *(.text.head) *(.text .text.*) } :text
  .rodata : AT(ADDR(.rodata) - 0xC0000000) { *(.rodata .rodata.*) } :text
  .notes : AT(ADDR(.notes) - 0xC0000000) { *(.note.gnu.build-id) } :text :note
  . = ALIGN(0x1000);
  .data : AT(ADDR(.data) - 0xC0000000) { *(.data.head) *(.data .data.*) } :data
  .bss : AT(ADDR(.bss) - 0xC0000000) {
    kp_bss_start = .;
    *(.bss .bss.*) *(COMMON)
    . = ALIGN(4);
    kp_bss_end = .;
  } :data
  /DISCARD/ : { *(.comment) *(.note.GNU-stack) *(.eh_frame) *(.note.gnu.property) }
}

kp_linked_entry = ABSOLUTE(kp_entry - 0xC0000000);
ASSERT(kp_entry == 0xC1000000, "the head must be the first byte of the kernel proper")
