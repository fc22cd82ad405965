#include "relocation_list.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tools {

namespace {

enum : uint32_t {
  r_386_none = 0,
  r_386_32 = 1,
  r_386_pc32 = 2,
  r_386_gotoff = 9,
  r_386_gotpc = 10,
  r_386_plt32 = 4,
};

std::string type_name(uint32_t type) {
  static const char* const names[] = {
      "R_386_NONE",     "R_386_32",        "R_386_PC32",      "R_386_GOT32",     "R_386_PLT32",
      "R_386_COPY",     "R_386_GLOB_DAT",  "R_386_JMP_SLOT",  "R_386_RELATIVE",  "R_386_GOTOFF",
      "R_386_GOTPC",    "R_386_32PLT",     "type 12",         "type 13",         "R_386_TLS_TPOFF",
      "R_386_TLS_IE",   "R_386_TLS_GOTIE", "R_386_TLS_LE",    "R_386_TLS_GD",    "R_386_TLS_LDM",
      "R_386_16",       "R_386_PC16",      "R_386_8",         "R_386_PC8",
  };
  if (type < std::size(names)) return names[type];
  if (type == 42) return "R_386_IRELATIVE";
  if (type == 43) return "R_386_GOT32X";
  return "relocation type " + std::to_string(type);
}

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

bool in_file_backed_load(const elf32_file& kernel, uint32_t address) {
  for (const elf_segment& s : kernel.segments())
    if (s.type == elf::segment_load && address >= s.vaddr && s.filesz >= 4 && address - s.vaddr <= s.filesz - 4) return true;
  return false;
}

}  // namespace

std::vector<uint32_t> relocation_targets(const elf32_file& kernel) {
  constexpr uint16_t et_exec = 2;
  if (kernel.type() != et_exec) throw relocation_error("the kernel proper is not a static executable (ET_EXEC)");

  const auto& sections = kernel.sections();
  std::vector<uint32_t> targets;
  bool relocations_kept = false;
  for (const elf_section& rel : sections) {
    if (rel.type == elf::section_rela) throw relocation_error("section " + rel.name + " holds RELA relocations, not i386 REL");
    if (rel.type != elf::section_rel) continue;
    if (rel.flags & elf::flag_alloc)
      throw relocation_error("section " + rel.name + " holds dynamic relocations: link the kernel proper statically");
    if (rel.info >= sections.size()) throw relocation_error("section " + rel.name + " applies to a missing section");
    const elf_section& patched = sections[rel.info];
    if (!(patched.flags & elf::flag_alloc)) continue;  // debug information, not part of the image
    relocations_kept = true;

    const std::vector<elf_symbol> symbols = kernel.symbols(rel.link);
    for (const elf_relocation& r : kernel.relocations(rel)) {
      if (r.symbol >= symbols.size()) throw relocation_error("relocation in " + rel.name + " names a missing symbol");
      const elf_symbol& sym = symbols[r.symbol];
      const bool absolute = sym.shndx == elf::index_absolute || sym.shndx == elf::index_undefined;
      if (!absolute && (sym.shndx >= elf::index_reserved_low || sym.shndx >= sections.size()))
        throw relocation_error("symbol " + sym.name + " has unsupported section index " + std::to_string(sym.shndx));
      const bool moves = !absolute && (sections[sym.shndx].flags & elf::flag_alloc);
      const std::string target = !sym.name.empty() ? "symbol " + sym.name
                                 : absolute        ? std::string("an absolute value")
                                                   : "section " + sections[sym.shndx].name;
      const std::string place = " at " + hex(r.offset) + " in " + patched.name + " against " + target;

      switch (r.type) {
        case r_386_none:
          break;
        case r_386_32:
          if (absolute) break;  // the value does not move with the image
          if (!moves) throw relocation_error("cannot relocate R_386_32" + place + ": the symbol is not loaded");
          if (!in_file_backed_load(kernel, r.offset))
            throw relocation_error("cannot relocate R_386_32" + place + ": the word lies outside the loaded file bytes");
          targets.push_back(r.offset);
          break;
        case r_386_pc32:
        case r_386_plt32:
        case r_386_gotoff:
        case r_386_gotpc:
          // Place and symbol move together; a fixed symbol would need the
          // displacement moved backwards, which the list cannot say.
          if (!moves) throw relocation_error("cannot relocate " + type_name(r.type) + place + ": the symbol does not move");
          break;
        default:
          throw relocation_error("cannot relocate " + type_name(r.type) + place);
      }
    }
  }
  if (!relocations_kept) throw relocation_error("the kernel proper carries no relocations: link it with --emit-relocs");

  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  return targets;
}

std::vector<uint8_t> relocation_list_bytes(const std::vector<uint32_t>& targets) {
  std::vector<uint8_t> out(4, 0);
  for (uint32_t t : targets)
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(t >> shift));
  return out;
}

}  // namespace tools
