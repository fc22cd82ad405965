// Corruptions of a good module object: each is refused with the fault named,
// nothing of the module stays and its load routine never runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <orvik/errno.h>

#include <functional>

#include "elf_edit.h"
#include "module_fixture.h"

namespace host::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using image = std::vector<uint8_t>;

struct corruption {
  const char* name;
  std::function<void(image&)> corrupt;
  const char* message;
};

void PrintTo(const corruption& c, std::ostream* out) { *out << c.name; }

void truncate_to(image& object, size_t size) { object.resize(size); }

elf::relocation* first_loaded_relocation(image& object) {
  return record_at<elf::relocation>(object, section(object, find_loaded_relocations(object))->offset);
}

const corruption corruptions[] = {
    {"empty", [](image& o) { truncate_to(o, 0); }, "truncated object"},
    {"header_cut", [](image& o) { truncate_to(o, 51); }, "truncated object"},
    {"section_table_cut", [](image& o) { truncate_to(o, file_header(o)->section_header_offset + 8); },
     "section header table lies outside"},
    {"half", [](image& o) { truncate_to(o, o.size() / 2); }, "outside"},
    {"magic", [](image& o) { o[1] = 'X'; }, "not an ELF object"},
    {"class_64", [](image& o) { o[4] = 2; }, "not a 32-bit ELF object"},
    {"big_endian", [](image& o) { o[5] = 2; }, "not a little-endian"},
    {"version", [](image& o) { file_header(o)->version = 2; }, "unknown ELF version"},
    {"executable", [](image& o) { file_header(o)->type = 2; }, "not a relocatable object (type 2)"},
    {"x86_64", [](image& o) { file_header(o)->machine = 62; }, "not an i386 object (machine 62)"},
    {"section_header_size", [](image& o) { file_header(o)->section_header_size = 64; },
     "unexpected section header size 64"},
    {"section_table_offset", [](image& o) { file_header(o)->section_header_offset = 0xfffffff0; },
     "section header table lies outside"},
    {"section_count", [](image& o) { file_header(o)->section_header_count = 0xffff; },
     "section header table lies outside"},
    {"name_table_index", [](image& o) { file_header(o)->section_names_index = 0x7fff; },
     "bad section name table"},
    {"section_outside",
     [](image& o) { section(o, find_section(o, ".text"))->offset = static_cast<uint32_t>(o.size()); },
     "lies outside the object"},
    {"section_size",
     [](image& o) { section(o, find_section(o, ".text"))->size = 0x7fffffff; },
     "lies outside the object"},
    {"alignment", [](image& o) { section(o, find_section(o, ".text"))->alignment = 3; },
     "not a power of two"},
    {"section_name", [](image& o) { section(o, 1)->name = 0xffffff; }, "name outside the name table"},
    {"no_symbol_table",
     [](image& o) { section(o, find_section_of_type(o, elf::section_symtab))->type = elf::section_progbits; },
     "no symbol table"},
    {"symbol_entry_size",
     [](image& o) { section(o, find_section_of_type(o, elf::section_symtab))->entry_size = 12; },
     "malformed symbol table"},
    {"symbol_strings",
     [](image& o) { section(o, find_section_of_type(o, elf::section_symtab))->link = 0; },
     "bad string table"},
    {"symbol_name", [](image& o) { find_symbol(o, "good_add")->name = 0xffffff; },
     "symbol name outside"},
    {"symbol_section", [](image& o) { find_symbol(o, "good_add")->section_index = 999; },
     "symbol good_add has bad section index 999"},
    {"symbol_value", [](image& o) { find_symbol(o, "good_add")->value = 0x7fffffff; },
     "symbol good_add lies outside its section"},
    {"common_symbol", [](image& o) { find_symbol(o, "good_counter")->section_index = 0xfff2; },
     "common symbol good_counter"},
    {"relocation_link", [](image& o) { section(o, find_loaded_relocations(o))->link = 0; },
     "does not use the symbol table"},
    {"relocation_target", [](image& o) { section(o, find_loaded_relocations(o))->info = 0xffff; },
     "bad target section index"},
    {"relocation_entry_size", [](image& o) { section(o, find_loaded_relocations(o))->entry_size = 12; },
     "malformed entries"},
    {"rela", [](image& o) { section(o, find_loaded_relocations(o))->type = elf::section_rela; },
     "RELA relocations are not used"},
    {"relocation_offset", [](image& o) { first_loaded_relocation(o)->offset = 0xfffffff0; },
     "out of range"},
    {"relocation_offset_at_end",
     [](image& o) {
       const auto* rel = section(o, find_loaded_relocations(o));
       first_loaded_relocation(o)->offset = section(o, rel->info)->size - 3;
     },
     "out of range"},
    {"relocation_symbol",
     [](image& o) { first_loaded_relocation(o)->info = (0xffffu << 8) | elf::reloc_32; },
     "relocation names symbol 65535"},
    {"relocation_type_got32",
     [](image& o) { auto* r = first_loaded_relocation(o); r->info = (r->info & ~0xffu) | 3; },
     "unsupported relocation type 3"},
    {"relocation_type_16",
     [](image& o) { auto* r = first_loaded_relocation(o); r->info = (r->info & ~0xffu) | 20; },
     "unsupported relocation type 20"},
    {"no_module_record", [](image& o) { section(o, find_section(o, ".orvik.module"))->name = 0; },
     "no module record"},
    {"module_record_size", [](image& o) { section(o, find_section(o, ".orvik.module"))->size += 4; },
     "malformed module record"},
    {"no_version_table", [](image& o) { section(o, find_section(o, ".orvik.versions"))->name = 0; },
     "no version table"},
    {"version_table_size", [](image& o) { section(o, find_section(o, ".orvik.versions"))->size -= 1; },
     "malformed version table"},
    {"parameter_table_size", [](image& o) { section(o, find_section(o, ".orvik.param"))->size += 4; },
     "malformed table in section .orvik.param"},
    {"constructors", [](image& o) { section(o, find_section(o, ".orvik.modinfo"))->type = 14; },
     "no global constructors"},
};

class malformed_test : public module_test, public ::testing::WithParamInterface<corruption> {};

TEST_P(malformed_test, is_refused_with_the_fault_named) {
  auto object = read_file(LOADER_GOOD_KO);
  ASSERT_TRUE(load_module_image(object).ok()) << "the uncorrupted object loads";
  ASSERT_TRUE(unload_module("loader_good").ok());
  clear_kernel_log();

  GetParam().corrupt(object);
  const auto result = load_module_image(object);
  EXPECT_EQ(result.error, -ENOEXEC);
  EXPECT_THAT(result.message, HasSubstr(GetParam().message));
  EXPECT_THAT(loaded_modules(), IsEmpty());
  EXPECT_THAT(kernel_log(), Not(HasSubstr("loader_good: loaded")));
  EXPECT_THAT(kernel_log(), HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(corruptions, malformed_test, ::testing::ValuesIn(corruptions),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace host::testing
