#include "loader/elf_object.h"

#include <cstring>

namespace host {
namespace {

bool fits(std::span<const uint8_t> image, uint64_t offset, uint64_t size) {
  return offset <= image.size() && size <= image.size() - offset;
}

template <typename T>
std::span<const T> records(std::span<const uint8_t> image, uint32_t offset, uint32_t count) {
  return {reinterpret_cast<const T*>(image.data() + offset), count};
}

bool string_table_ok(std::span<const uint8_t> table) {
  return !table.empty() && table.back() == 0;
}

}  // namespace

std::optional<elf_object> elf_object::parse(std::span<const uint8_t> image, std::string& error) {
  static constexpr uint8_t magic[4] = {0x7f, 'E', 'L', 'F'};
  if (image.size() < sizeof(elf::file_header)) {
    error = "truncated object: no complete ELF header";
    return std::nullopt;
  }
  if (reinterpret_cast<uintptr_t>(image.data()) % alignof(elf::file_header) != 0) {
    error = "object image is not aligned in memory";
    return std::nullopt;
  }
  elf::file_header header;
  std::memcpy(&header, image.data(), sizeof(header));
  if (std::memcmp(header.ident, magic, sizeof(magic)) != 0) {
    error = "not an ELF object";
    return std::nullopt;
  }
  if (header.ident[4] != elf::class_32) {
    error = "not a 32-bit ELF object (class " + std::to_string(header.ident[4]) + ")";
    return std::nullopt;
  }
  if (header.ident[5] != elf::data_little_endian) {
    error = "not a little-endian ELF object";
    return std::nullopt;
  }
  if (header.ident[6] != elf::version_current || header.version != elf::version_current) {
    error = "unknown ELF version";
    return std::nullopt;
  }
  if (header.type != elf::type_relocatable) {
    error = "not a relocatable object (type " + std::to_string(header.type) + ")";
    return std::nullopt;
  }
  if (header.machine != elf::machine_i386) {
    error = "not an i386 object (machine " + std::to_string(header.machine) + ")";
    return std::nullopt;
  }
  if (header.section_header_size != sizeof(elf::section_header)) {
    error = "unexpected section header size " + std::to_string(header.section_header_size);
    return std::nullopt;
  }
  if (header.section_header_count == 0 ||
      header.section_header_offset % alignof(elf::section_header) != 0 ||
      !fits(image, header.section_header_offset,
            uint64_t{header.section_header_count} * sizeof(elf::section_header))) {
    error = "section header table lies outside the object";
    return std::nullopt;
  }

  elf_object object;
  object.image_ = image;
  object.sections_ = records<elf::section_header>(image, header.section_header_offset,
                                                  header.section_header_count);
  const auto& sections = object.sections_;
  const uint32_t count = header.section_header_count;

  for (uint32_t i = 0; i < count; ++i) {
    const auto& section = sections[i];
    if (section.type != elf::section_nobits && section.type != elf::section_null &&
        !fits(image, section.offset, section.size)) {
      error = "section " + std::to_string(i) + " lies outside the object";
      return std::nullopt;
    }
    if (section.alignment > 1 && (section.alignment & (section.alignment - 1)) != 0) {
      error = "section " + std::to_string(i) + " has alignment " +
              std::to_string(section.alignment) + ", not a power of two";
      return std::nullopt;
    }
  }

  if (header.section_names_index >= count ||
      sections[header.section_names_index].type != elf::section_strtab ||
      !string_table_ok(object.section_bytes(header.section_names_index))) {
    error = "bad section name table (index " + std::to_string(header.section_names_index) + ")";
    return std::nullopt;
  }
  object.section_names_ = object.section_bytes(header.section_names_index);
  for (uint32_t i = 0; i < count; ++i) {
    if (sections[i].name >= object.section_names_.size()) {
      error = "section " + std::to_string(i) + " has a name outside the name table";
      return std::nullopt;
    }
  }

  uint32_t symbol_tables = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const auto& section = sections[i];
    if (section.type == elf::section_symtab) {
      ++symbol_tables;
      object.symbol_table_index_ = i;
    }
  }
  if (symbol_tables != 1) {
    error = symbol_tables == 0 ? "no symbol table" : "more than one symbol table";
    return std::nullopt;
  }
  const auto& symtab = sections[object.symbol_table_index_];
  if (symtab.entry_size != sizeof(elf::symbol) || symtab.size % sizeof(elf::symbol) != 0 ||
      symtab.offset % alignof(elf::symbol) != 0 || symtab.size == 0) {
    error = "malformed symbol table";
    return std::nullopt;
  }
  if (symtab.link >= count || sections[symtab.link].type != elf::section_strtab ||
      !string_table_ok(object.section_bytes(symtab.link))) {
    error = "bad string table for the symbol table (index " + std::to_string(symtab.link) + ")";
    return std::nullopt;
  }
  object.symbol_names_ = object.section_bytes(symtab.link);
  object.symbols_ = records<elf::symbol>(image, symtab.offset, symtab.size / sizeof(elf::symbol));
  for (const auto& symbol : object.symbols_) {
    if (symbol.name >= object.symbol_names_.size()) {
      error = "symbol name outside the string table";
      return std::nullopt;
    }
  }

  for (uint32_t i = 0; i < count; ++i) {
    const auto& section = sections[i];
    const std::string where = "relocation section " + std::string(object.section_name(i));
    if (section.type == elf::section_rela) {
      error = where + ": RELA relocations are not used on i386";
      return std::nullopt;
    }
    if (section.type != elf::section_rel) continue;
    if (section.entry_size != sizeof(elf::relocation) ||
        section.size % sizeof(elf::relocation) != 0 ||
        section.offset % alignof(elf::relocation) != 0) {
      error = where + ": malformed entries";
      return std::nullopt;
    }
    if (section.link != object.symbol_table_index_) {
      error = where + ": does not use the symbol table";
      return std::nullopt;
    }
    if (section.info == 0 || section.info >= count) {
      error = where + ": bad target section index " + std::to_string(section.info);
      return std::nullopt;
    }
  }
  return object;
}

std::string_view elf_object::string_at(std::span<const uint8_t> table, uint32_t offset) const {
  return reinterpret_cast<const char*>(table.data() + offset);
}

std::string_view elf_object::section_name(uint32_t index) const {
  return string_at(section_names_, sections_[index].name);
}

std::span<const uint8_t> elf_object::section_bytes(uint32_t index) const {
  const auto& section = sections_[index];
  if (section.type == elf::section_nobits || section.type == elf::section_null) return {};
  return image_.subspan(section.offset, section.size);
}

std::optional<uint32_t> elf_object::find_section(std::string_view name) const {
  for (uint32_t i = 0; i < sections_.size(); ++i) {
    if (section_name(i) == name) return i;
  }
  return std::nullopt;
}

std::string_view elf_object::symbol_name(const elf::symbol& symbol) const {
  return string_at(symbol_names_, symbol.name);
}

std::span<const elf::relocation> elf_object::relocations(uint32_t section_index) const {
  const auto& section = sections_[section_index];
  return records<elf::relocation>(image_, section.offset, section.size / sizeof(elf::relocation));
}

}  // namespace host
