// The parts of the ELF32 executable layout that unpack_kernel reads.
#pragma once

#include <stddef.h>

#include <boot/types.h>

namespace boot {

inline constexpr u32 elf_magic = 0x464C457F;  // 0x7F 'E' 'L' 'F'
inline constexpr u32 elf_segment_loadable = 1;

struct elf32_header {
  u32 magic;
  u8 ident_rest[12];
  u16 type;
  u16 machine;
  u32 version;
  u32 entry;
  u32 phoff;
  u32 shoff;
  u32 flags;
  u16 ehsize;
  u16 phentsize;
  u16 phnum;
  u16 shentsize;
  u16 shnum;
  u16 shstrndx;
};
static_assert(sizeof(elf32_header) == 52);
static_assert(offsetof(elf32_header, entry) == 0x18);
static_assert(offsetof(elf32_header, phoff) == 0x1C);
static_assert(offsetof(elf32_header, phnum) == 0x2C);

struct elf32_program_header {
  u32 type;
  u32 offset;
  u32 vaddr;
  u32 paddr;
  u32 filesz;
  u32 memsz;
  u32 flags;
  u32 align;
};
static_assert(sizeof(elf32_program_header) == 32);
static_assert(offsetof(elf32_program_header, offset) == 4);
static_assert(offsetof(elf32_program_header, paddr) == 12);
static_assert(offsetof(elf32_program_header, filesz) == 16);

}  // namespace boot
