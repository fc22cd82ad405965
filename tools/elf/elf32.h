// A reader for ELF32 little-endian i386 files as the build tools need them:
// program headers, sections, symbols and REL relocations. Every table is
// bounds-checked against the file; a malformed file raises elf_error.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "elf32_records.h"

namespace tools {

struct elf_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct elf_segment {
  uint32_t type, offset, vaddr, paddr, filesz, memsz, flags, align;
};

struct elf_section {
  std::string name;
  uint32_t type, flags, addr, offset, size, link, info, entsize;
};

struct elf_symbol {
  std::string name;
  uint32_t value, size;
  uint8_t info;
  uint16_t shndx;
};

struct elf_relocation {
  uint32_t offset;  // in an executable: the address of the word
  uint32_t type;
  uint32_t symbol;  // index into the symbol table the section links to
};

class elf32_file {
 public:
  // Checks the identification (ELF32, little-endian, i386) and every table.
  explicit elf32_file(std::vector<uint8_t> bytes);
  static elf32_file read(const std::string& path);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  uint16_t type() const { return type_; }
  uint32_t entry() const { return entry_; }
  const std::vector<elf_segment>& segments() const { return segments_; }
  const std::vector<elf_section>& sections() const { return sections_; }

  // Symbols of the section with index symtab_index (a SHT_SYMTAB).
  std::vector<elf_symbol> symbols(size_t symtab_index) const;
  // The first SHT_SYMTAB's symbols; empty when there is none.
  std::vector<elf_symbol> symbols() const;
  // Value of the named symbol in the symbol table; elf_error when absent.
  uint32_t symbol_value(const std::string& name) const;
  std::vector<elf_relocation> relocations(const elf_section& rel_section) const;

  uint32_t u32_at(size_t offset) const;
  uint16_t u16_at(size_t offset) const;

 private:
  void need(size_t offset, size_t length, const char* what) const;
  // The record of type T at `offset`; elf_error (naming `what`) when it
  // does not lie wholly in the file.
  template <typename T>
  T record_at(size_t offset, const char* what) const;
  std::string string_at(const elf_section& table, uint32_t offset) const;

  std::vector<uint8_t> bytes_;
  uint16_t type_ = 0;
  uint32_t entry_ = 0;
  std::vector<elf_segment> segments_;
  std::vector<elf_section> sections_;
};

}  // namespace tools
