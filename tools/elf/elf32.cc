/*
 * Parses an ELF file held in memory. The constructor checks the header, then decodes program and
 * section headers into vectors that later queries use; symbols and relocations are decoded from
 * the bytes on each request. Reads of fixed-size records and strings go through one bounds check,
 * which throws elf_error, so a constructed object has passed the header checks.
 */
#include "elf32.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace tools {

// Defined here rather than in the header because it is private and used only in this file.
template <typename T>
T elf32_file::record_at(size_t offset, const char* what) const {
  need(offset, sizeof(T), what);
  T record;
  // Copied, not cast in place, because a file offset need not be aligned for T.
  std::memcpy(&record, bytes_.data() + offset, sizeof record);
  return record;
}

uint32_t elf32_file::u32_at(size_t offset) const {
  need(offset, 4, "word");
  // Bytes 78 56 34 12 give 0x12345678 on any host. The top byte is cast first because a shift by
  // 24 as int could reach the sign bit.
  return bytes_[offset] | bytes_[offset + 1] << 8 | bytes_[offset + 2] << 16 |
         static_cast<uint32_t>(bytes_[offset + 3]) << 24;
}

uint16_t elf32_file::u16_at(size_t offset) const {
  need(offset, 2, "half-word");
  return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
}

void elf32_file::need(size_t offset, size_t length, const char* what) const {
  // Comparing length with what remains avoids an overflow in offset + length, and the first test
  // keeps the subtraction from wrapping. In a 100-byte file, offset 98 with length 4 fails since 4
  // > 2; offset 100 with length 0 passes.
  if (offset > bytes_.size() || length > bytes_.size() - offset)
    throw elf_error(std::string(what) + " at file offset " + std::to_string(offset) + " lies beyond the end of the file");
}

std::string elf32_file::string_at(const elf_section& table, uint32_t offset) const {
  if (offset >= table.size) throw elf_error("string offset " + std::to_string(offset) + " outside its string table");
  // Needed although the constructor checks section contents: it skips NOBITS sections, and a file
  // could name one as its string table.
  need(table.offset, table.size, "string table");
  std::string out;
  // Stops at the terminating zero or at the table's end, whichever comes first.
  for (size_t i = table.offset + offset; i < size_t{table.offset} + table.size && bytes_[i]; ++i) out += char(bytes_[i]);
  return out;
}

elf32_file::elf32_file(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
  const auto header = record_at<elf::file_header>(0, "ELF header");
  if (std::memcmp(header.ident, "\x7F" "ELF", 4) != 0) throw elf_error("not an ELF file");
  if (header.ident[4] != elf::class_32 || header.ident[5] != elf::data_little_endian)
    throw elf_error("not a 32-bit little-endian ELF file");
  if (header.machine != elf::machine_i386) throw elf_error("not an i386 ELF file");
  type_ = header.type;
  entry_ = header.entry;
  // The loops below step by the size of our own record, so another entry size would misread every
  // entry after the first. With no entries the size field does not matter.
  if (header.program_header_count && header.program_header_size != sizeof(elf::program_header))
    throw elf_error("unexpected program header size");
  if (header.section_header_count && header.section_header_size != sizeof(elf::section_header))
    throw elf_error("unexpected section header size");
  for (uint32_t i = 0; i < header.program_header_count; ++i) {
    size_t at = header.program_header_offset + size_t{i} * sizeof(elf::program_header);
    const auto p = record_at<elf::program_header>(at, "program header");
    segments_.push_back({p.type, p.offset, p.virtual_address, p.physical_address, p.file_size, p.memory_size, p.flags,
                         p.alignment});
  }
  // Names wait for a second pass, because the section that holds them may come after the sections
  // it names.
  std::vector<uint32_t> name_offsets;
  for (uint32_t i = 0; i < header.section_header_count; ++i) {
    size_t at = header.section_header_offset + size_t{i} * sizeof(elf::section_header);
    const auto h = record_at<elf::section_header>(at, "section header");
    name_offsets.push_back(h.name);
    sections_.push_back({"", h.type, h.flags, h.address, h.offset, h.size, h.link, h.info, h.entry_size});
    // A NOBITS section takes up no file space, so its offset and size may point past the end.
    if (h.type != elf::section_nobits) need(h.offset, h.size, "section contents");
  }
  if (header.section_header_count) {
    if (header.section_names_index >= header.section_header_count)
      throw elf_error("section name table index out of range");
    for (uint32_t i = 0; i < header.section_header_count; ++i)
      sections_[i].name = string_at(sections_[header.section_names_index], name_offsets[i]);
  }
}

elf32_file elf32_file::read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw elf_error("cannot open " + path);
  // An empty file is refused by the constructor, which cannot read a header from it.
  return elf32_file(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

std::vector<elf_symbol> elf32_file::symbols(size_t symtab_index) const {
  if (symtab_index >= sections_.size() || sections_[symtab_index].type != elf::section_symtab)
    throw elf_error("section " + std::to_string(symtab_index) + " is not a symbol table");
  const elf_section& table = sections_[symtab_index];
  if (table.link >= sections_.size()) throw elf_error("symbol table links to a missing string table");
  std::vector<elf_symbol> out;
  // A trailing partial entry is ignored: with 16-byte symbols, a 40-byte table yields two. Entries
  // keep their table order, including the null symbol at index 0, so a relocation's symbol index
  // can be used on the result.
  for (uint32_t at = table.offset; at + sizeof(elf::symbol) <= table.offset + table.size; at += sizeof(elf::symbol)) {
    const auto sym = record_at<elf::symbol>(at, "symbol");
    out.push_back({string_at(sections_[table.link], sym.name), sym.value, sym.size, sym.info, sym.section_index});
  }
  return out;
}

std::vector<elf_symbol> elf32_file::symbols() const {
  for (size_t i = 0; i < sections_.size(); ++i)
    if (sections_[i].type == elf::section_symtab) return symbols(i);
  return {};
}

uint32_t elf32_file::symbol_value(const std::string& name) const {
  // Decodes the whole table on each call and takes the first match, whatever the symbol's binding.
  // Without a symbol table the list is empty and the call ends in the throw.
  for (const elf_symbol& s : symbols())
    if (s.name == name) return s.value;
  throw elf_error("symbol " + name + " not found");
}

std::vector<elf_relocation> elf32_file::relocations(const elf_section& rel_section) const {
  if (rel_section.type != elf::section_rel) throw elf_error("section " + rel_section.name + " is not a REL section");
  std::vector<elf_relocation> out;
  for (uint32_t at = rel_section.offset; at + sizeof(elf::relocation) <= rel_section.offset + rel_section.size;
       at += sizeof(elf::relocation)) {
    const auto rel = record_at<elf::relocation>(at, "relocation");
    // The index is passed on as stored and counts within the table numbered by rel_section.link.
    out.push_back({rel.offset, rel.type(), rel.symbol_index()});
  }
  return out;
}

}  // namespace tools
