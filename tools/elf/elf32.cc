#include "elf32.h"

#include <fstream>
#include <iterator>

namespace tools {

namespace {
constexpr uint16_t em_386 = 3;
constexpr uint32_t ehdr_size = 52;
constexpr uint32_t phdr_size = 32;
constexpr uint32_t shdr_size = 40;
constexpr uint32_t sym_size = 16;
constexpr uint32_t rel_size = 8;
}  // namespace

uint32_t elf32_file::u32_at(size_t offset) const {
  need(offset, 4, "word");
  return bytes_[offset] | bytes_[offset + 1] << 8 | bytes_[offset + 2] << 16 |
         static_cast<uint32_t>(bytes_[offset + 3]) << 24;
}

uint16_t elf32_file::u16_at(size_t offset) const {
  need(offset, 2, "half-word");
  return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
}

void elf32_file::need(size_t offset, size_t length, const char* what) const {
  if (offset > bytes_.size() || length > bytes_.size() - offset)
    throw elf_error(std::string(what) + " at file offset " + std::to_string(offset) + " lies beyond the end of the file");
}

std::string elf32_file::string_at(const elf_section& table, uint32_t offset) const {
  if (offset >= table.size) throw elf_error("string offset " + std::to_string(offset) + " outside its string table");
  need(table.offset, table.size, "string table");
  std::string out;
  for (size_t i = table.offset + offset; i < size_t{table.offset} + table.size && bytes_[i]; ++i) out += char(bytes_[i]);
  return out;
}

elf32_file::elf32_file(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
  need(0, ehdr_size, "ELF header");
  if (bytes_[0] != 0x7F || bytes_[1] != 'E' || bytes_[2] != 'L' || bytes_[3] != 'F') throw elf_error("not an ELF file");
  if (bytes_[4] != 1 || bytes_[5] != 1) throw elf_error("not a 32-bit little-endian ELF file");
  if (u16_at(0x12) != em_386) throw elf_error("not an i386 ELF file");
  type_ = u16_at(0x10);
  entry_ = u32_at(0x18);
  uint32_t phoff = u32_at(0x1C), shoff = u32_at(0x20);
  uint16_t phentsize = u16_at(0x2A), phnum = u16_at(0x2C), shentsize = u16_at(0x2E), shnum = u16_at(0x30),
           shstrndx = u16_at(0x32);
  if (phnum && phentsize != phdr_size) throw elf_error("unexpected program header size");
  if (shnum && shentsize != shdr_size) throw elf_error("unexpected section header size");
  for (uint32_t i = 0; i < phnum; ++i) {
    size_t at = phoff + size_t{i} * phdr_size;
    need(at, phdr_size, "program header");
    segments_.push_back({u32_at(at), u32_at(at + 4), u32_at(at + 8), u32_at(at + 12), u32_at(at + 16),
                         u32_at(at + 20), u32_at(at + 24), u32_at(at + 28)});
  }
  std::vector<uint32_t> name_offsets;
  for (uint32_t i = 0; i < shnum; ++i) {
    size_t at = shoff + size_t{i} * shdr_size;
    need(at, shdr_size, "section header");
    name_offsets.push_back(u32_at(at));
    sections_.push_back({"", u32_at(at + 4), u32_at(at + 8), u32_at(at + 12), u32_at(at + 16), u32_at(at + 20),
                         u32_at(at + 24), u32_at(at + 28), u32_at(at + 36)});
    if (sections_.back().type != sht_nobits) need(sections_.back().offset, sections_.back().size, "section contents");
  }
  if (shnum) {
    if (shstrndx >= shnum) throw elf_error("section name table index out of range");
    for (uint32_t i = 0; i < shnum; ++i) sections_[i].name = string_at(sections_[shstrndx], name_offsets[i]);
  }
}

elf32_file elf32_file::read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw elf_error("cannot open " + path);
  return elf32_file(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

std::vector<elf_symbol> elf32_file::symbols(size_t symtab_index) const {
  if (symtab_index >= sections_.size() || sections_[symtab_index].type != sht_symtab)
    throw elf_error("section " + std::to_string(symtab_index) + " is not a symbol table");
  const elf_section& table = sections_[symtab_index];
  if (table.link >= sections_.size()) throw elf_error("symbol table links to a missing string table");
  std::vector<elf_symbol> out;
  for (uint32_t at = table.offset; at + sym_size <= table.offset + table.size; at += sym_size)
    out.push_back({string_at(sections_[table.link], u32_at(at)), u32_at(at + 4), u32_at(at + 8), bytes_[at + 12],
                   u16_at(at + 14)});
  return out;
}

std::vector<elf_symbol> elf32_file::symbols() const {
  for (size_t i = 0; i < sections_.size(); ++i)
    if (sections_[i].type == sht_symtab) return symbols(i);
  return {};
}

uint32_t elf32_file::symbol_value(const std::string& name) const {
  for (const elf_symbol& s : symbols())
    if (s.name == name) return s.value;
  throw elf_error("symbol " + name + " not found");
}

std::vector<elf_relocation> elf32_file::relocations(const elf_section& rel_section) const {
  if (rel_section.type != sht_rel) throw elf_error("section " + rel_section.name + " is not a REL section");
  std::vector<elf_relocation> out;
  for (uint32_t at = rel_section.offset; at + rel_size <= rel_section.offset + rel_section.size; at += rel_size) {
    uint32_t info = u32_at(at + 4);
    out.push_back({u32_at(at), info & 0xFF, info >> 8});
  }
  return out;
}

}  // namespace tools
