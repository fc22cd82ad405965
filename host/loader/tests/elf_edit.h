// Finds records inside a module object held in memory, so that a test can
// corrupt exactly one field of a good object.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "elf32_records.h"

namespace host::testing {

template <typename T>
T* record_at(std::vector<uint8_t>& image, size_t offset) {
  return reinterpret_cast<T*>(image.data() + offset);
}

inline elf::file_header* file_header(std::vector<uint8_t>& image) {
  return record_at<elf::file_header>(image, 0);
}

inline elf::section_header* section(std::vector<uint8_t>& image, uint32_t index) {
  return record_at<elf::section_header>(
      image, file_header(image)->section_header_offset + index * sizeof(elf::section_header));
}

inline const char* section_name(std::vector<uint8_t>& image, uint32_t index) {
  const auto* names = section(image, file_header(image)->section_names_index);
  return reinterpret_cast<const char*>(image.data() + names->offset + section(image, index)->name);
}

// Index of the section with this name, or 0.
inline uint32_t find_section(std::vector<uint8_t>& image, std::string_view name) {
  for (uint32_t i = 1; i < file_header(image)->section_header_count; ++i) {
    if (name == section_name(image, i)) return i;
  }
  return 0;
}

// Index of the first section of this type, or 0.
inline uint32_t find_section_of_type(std::vector<uint8_t>& image, uint32_t type) {
  for (uint32_t i = 1; i < file_header(image)->section_header_count; ++i) {
    if (section(image, i)->type == type) return i;
  }
  return 0;
}

// The first relocation section whose target section is loaded.
inline uint32_t find_loaded_relocations(std::vector<uint8_t>& image) {
  for (uint32_t i = 1; i < file_header(image)->section_header_count; ++i) {
    const auto* rel = section(image, i);
    if (rel->type == elf::section_rel && rel->size > 0 &&
        (section(image, rel->info)->flags & elf::flag_alloc) != 0) {
      return i;
    }
  }
  return 0;
}

inline elf::symbol* find_symbol(std::vector<uint8_t>& image, std::string_view name) {
  const uint32_t table = find_section_of_type(image, elf::section_symtab);
  const auto* symtab = section(image, table);
  const auto* strings = section(image, symtab->link);
  for (uint32_t at = 0; at < symtab->size; at += sizeof(elf::symbol)) {
    auto* symbol = record_at<elf::symbol>(image, symtab->offset + at);
    if (name == reinterpret_cast<const char*>(image.data() + strings->offset + symbol->name)) {
      return symbol;
    }
  }
  return nullptr;
}

}  // namespace host::testing
