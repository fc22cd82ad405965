// ELF32 records as they lie in an i386 file, for the host programs that
// read them: the build tools and the module loader.
#pragma once

#include <cstddef>
#include <cstdint>

namespace elf {

constexpr uint8_t class_32 = 1;
constexpr uint8_t data_little_endian = 1;
constexpr uint8_t version_current = 1;
constexpr uint16_t type_relocatable = 1;
constexpr uint16_t machine_i386 = 3;

struct file_header {
  uint8_t ident[16];
  uint16_t type;
  uint16_t machine;
  uint32_t version;
  uint32_t entry;
  uint32_t program_header_offset;
  uint32_t section_header_offset;
  uint32_t flags;
  uint16_t header_size;
  uint16_t program_header_size;
  uint16_t program_header_count;
  uint16_t section_header_size;
  uint16_t section_header_count;
  uint16_t section_names_index;
};
static_assert(sizeof(file_header) == 52);
static_assert(offsetof(file_header, type) == 16);
static_assert(offsetof(file_header, machine) == 18);
static_assert(offsetof(file_header, section_header_offset) == 32);
static_assert(offsetof(file_header, section_header_size) == 46);
static_assert(offsetof(file_header, section_header_count) == 48);
static_assert(offsetof(file_header, section_names_index) == 50);
static_assert(offsetof(file_header, entry) == 24);
static_assert(offsetof(file_header, program_header_offset) == 28);
static_assert(offsetof(file_header, program_header_size) == 42);
static_assert(offsetof(file_header, program_header_count) == 44);

constexpr uint32_t segment_load = 1;
constexpr uint32_t segment_flag_exec = 0x1;

struct program_header {
  uint32_t type;
  uint32_t offset;
  uint32_t virtual_address;
  uint32_t physical_address;
  uint32_t file_size;
  uint32_t memory_size;
  uint32_t flags;
  uint32_t alignment;
};
static_assert(sizeof(program_header) == 32);
static_assert(offsetof(program_header, file_size) == 16);
static_assert(offsetof(program_header, alignment) == 28);

constexpr uint32_t section_null = 0;
constexpr uint32_t section_progbits = 1;
constexpr uint32_t section_symtab = 2;
constexpr uint32_t section_strtab = 3;
constexpr uint32_t section_rela = 4;
constexpr uint32_t section_nobits = 8;
constexpr uint32_t section_rel = 9;
constexpr uint32_t section_init_array = 14;
constexpr uint32_t section_fini_array = 15;
constexpr uint32_t section_preinit_array = 16;

constexpr uint32_t flag_write = 0x1;
constexpr uint32_t flag_alloc = 0x2;
constexpr uint32_t flag_exec = 0x4;

struct section_header {
  uint32_t name;
  uint32_t type;
  uint32_t flags;
  uint32_t address;
  uint32_t offset;
  uint32_t size;
  uint32_t link;
  uint32_t info;
  uint32_t alignment;
  uint32_t entry_size;
};
static_assert(sizeof(section_header) == 40);
static_assert(offsetof(section_header, offset) == 16);
static_assert(offsetof(section_header, size) == 20);
static_assert(offsetof(section_header, link) == 24);
static_assert(offsetof(section_header, info) == 28);
static_assert(offsetof(section_header, alignment) == 32);
static_assert(offsetof(section_header, entry_size) == 36);

constexpr uint16_t index_undefined = 0;
constexpr uint16_t index_reserved_low = 0xff00;
constexpr uint16_t index_absolute = 0xfff1;
constexpr uint16_t index_common = 0xfff2;

constexpr uint8_t bind_local = 0;
constexpr uint8_t bind_global = 1;
constexpr uint8_t bind_weak = 2;

struct symbol {
  uint32_t name;
  uint32_t value;
  uint32_t size;
  uint8_t info;
  uint8_t other;
  uint16_t section_index;

  uint8_t binding() const { return info >> 4; }
};
static_assert(sizeof(symbol) == 16);
static_assert(offsetof(symbol, value) == 4);
static_assert(offsetof(symbol, info) == 12);
static_assert(offsetof(symbol, section_index) == 14);

constexpr uint32_t reloc_none = 0;
constexpr uint32_t reloc_32 = 1;
constexpr uint32_t reloc_pc32 = 2;
constexpr uint32_t reloc_plt32 = 4;

struct relocation {
  uint32_t offset;
  uint32_t info;

  uint32_t symbol_index() const { return info >> 8; }
  uint32_t type() const { return info & 0xff; }
};
static_assert(sizeof(relocation) == 8);

}  // namespace elf
