// A checked view of an ELF32 i386 relocatable object held in memory. Parsing
// checks the file header, the section table, the section names, the symbol
// table and the shape of every relocation section; what it accepts can be
// walked without further bounds checks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "elf32_records.h"

namespace host {

class elf_object {
 public:
  // Null with `error` naming the fault when the object is malformed.
  static std::optional<elf_object> parse(std::span<const uint8_t> image, std::string& error);

  std::span<const elf::section_header> sections() const { return sections_; }
  std::string_view section_name(uint32_t index) const;
  // The file bytes of a section that has them (empty for NOBITS).
  std::span<const uint8_t> section_bytes(uint32_t index) const;
  // Index of the first section with this name, if any.
  std::optional<uint32_t> find_section(std::string_view name) const;

  uint32_t symbol_table_index() const { return symbol_table_index_; }
  std::span<const elf::symbol> symbols() const { return symbols_; }
  std::string_view symbol_name(const elf::symbol& symbol) const;
  std::span<const elf::relocation> relocations(uint32_t section_index) const;

 private:
  elf_object() = default;
  std::string_view string_at(std::span<const uint8_t> table, uint32_t offset) const;

  std::span<const uint8_t> image_;
  std::span<const elf::section_header> sections_;
  std::span<const uint8_t> section_names_;
  uint32_t symbol_table_index_ = 0;
  std::span<const elf::symbol> symbols_;
  std::span<const uint8_t> symbol_names_;
};

}  // namespace host
