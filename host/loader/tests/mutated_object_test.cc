// Damaged objects beyond the hand-made table: every truncation and many
// random byte changes of a good object are parsed and built (laid out,
// bound, relocated; never run). Each must end in a clean refusal or a built
// image, without touching memory outside the object and the image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "elf_edit.h"
#include "loader/elf_object.h"
#include "loader/module_image.h"
#include "module_fixture.h"

namespace host::testing {
namespace {

const module_export_lookup no_module_exports = [](std::string_view, std::string&) {
  return static_cast<const kernel_symbol*>(nullptr);
};

// Refused, or built with its record inside the image.
void expect_sound(const std::vector<uint8_t>& image) {
  std::vector<uint32_t> aligned((image.size() + 3) / 4);
  if (!image.empty()) std::memcpy(aligned.data(), image.data(), image.size());
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(aligned.data()),
                                       image.size());
  std::string error;
  const auto object = elf_object::parse(bytes, error);
  if (!object) {
    EXPECT_FALSE(error.empty());
    return;
  }
  loaded_module result;
  const auto status = build_module_image(*object, no_module_exports, result);
  if (status.ok()) {
    const auto record = reinterpret_cast<uintptr_t>(result.record);
    EXPECT_GE(record, result.start());
    EXPECT_LE(record + sizeof(module), result.start() + result.size);
  } else {
    EXPECT_LT(status.error, 0);
    EXPECT_FALSE(status.message.empty());
  }
}

TEST(mutated_object_test, every_truncation_is_refused_cleanly) {
  const auto good = read_file(LOADER_GOOD_KO);
  for (size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    expect_sound(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(length)));
  }
}

// Offsets of the bytes that describe the object: the file header, the
// section table, the symbol table, the relocations and the module's tables.
std::vector<size_t> structure_bytes(std::vector<uint8_t>& image) {
  std::vector<size_t> offsets;
  auto add = [&](size_t start, size_t length) {
    for (size_t i = 0; i < length; ++i) offsets.push_back(start + i);
  };
  add(0, sizeof(elf::file_header));
  const auto* header = file_header(image);
  add(header->section_header_offset, header->section_header_count * sizeof(elf::section_header));
  for (uint32_t i = 1; i < header->section_header_count; ++i) {
    const auto* s = section(image, i);
    const std::string_view name = section_name(image, i);
    if (s->type == elf::section_symtab || s->type == elf::section_rel ||
        name.starts_with(".orvik") || name == "orvik_exports") {
      add(s->offset, s->size);
    }
  }
  return offsets;
}

TEST(mutated_object_test, random_byte_changes_are_refused_or_built_soundly) {
  auto good = read_file(LOADER_GOOD_KO);
  const auto structure = structure_bytes(good);
  std::mt19937 random(20261231);
  std::uniform_int_distribution<size_t> anywhere(0, good.size() - 1);
  std::uniform_int_distribution<size_t> in_structure(0, structure.size() - 1);
  std::uniform_int_distribution<int> value(0, 255);
  std::uniform_int_distribution<int> changes(1, 8);
  for (int round = 0; round < 20000; ++round) {
    auto image = good;
    for (int n = changes(random); n > 0; --n) {
      const size_t at = round % 4 == 0 ? anywhere(random) : structure[in_structure(random)];
      image[at] = static_cast<uint8_t>(value(random));
    }
    SCOPED_TRACE(round);
    expect_sound(image);
  }
}

}  // namespace
}  // namespace host::testing
