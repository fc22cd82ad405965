#include "relocation_list.h"

#include <gtest/gtest.h>

#include <string>

namespace tools {
namespace {

elf32_file fixture(const std::string& name) { return elf32_file::read(std::string(FIXTURE_DIR) + "/" + name + ".elf"); }

TEST(RelocationTargets, NameExactlyTheMarkedWordsInAscendingOrder) {
  const elf32_file kernel = fixture("kernel_words");
  std::vector<uint32_t> expected;
  for (const elf_symbol& s : kernel.symbols())
    if (s.name.rfind("expect_", 0) == 0) expected.push_back(s.value);
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(expected.size(), 6u);
  EXPECT_EQ(relocation_targets(kernel), expected);
}

TEST(RelocationTargets, WordsHoldPhysicalOrVirtualLinkAddressesAsWritten) {
  // The list only names places; what they hold is the link's business. The
  // physical reference must hold the physical link address.
  const elf32_file kernel = fixture("kernel_words");
  const uint32_t data_word = kernel.symbol_value("data_word");
  const uint32_t place = kernel.symbol_value("expect_text_physical");
  for (const elf_section& s : kernel.sections()) {
    if (s.name == ".text") {
      EXPECT_EQ(kernel.u32_at(s.offset + (place - s.addr)), data_word - 0xC0000000u);
    }
  }
}

TEST(RelocationListBytes, StartWithAZeroWordThenLittleEndianEntries) {
  EXPECT_EQ(relocation_list_bytes({}), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(relocation_list_bytes({0xC1000001, 0xC1002000}),
            (std::vector<uint8_t>{0, 0, 0, 0, 0x01, 0x00, 0x00, 0xC1, 0x00, 0x20, 0x00, 0xC1}));
}

TEST(RelocationTargets, RefuseWhatTheListCannotExpress) {
  struct refusal {
    const char* fixture;
    std::vector<std::string> message_parts;
  } cases[] = {
      {"refuse_thread_local", {"R_386_TLS_LE", "at 0xc1000002", ".text", "counter"}},
      {"refuse_pc32_fixed", {"R_386_PC32", "at 0xc1000001", ".text", "does not move"}},
      {"without_relocs", {"--emit-relocs"}},
  };
  for (const refusal& c : cases) {
    try {
      relocation_targets(fixture(c.fixture));
      ADD_FAILURE() << c.fixture << " was accepted";
    } catch (const relocation_error& e) {
      for (const std::string& part : c.message_parts)
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << c.fixture << ": " << e.what();
    }
  }
}

TEST(Elf32File, RejectsFilesThatAreNotI386Elf32OrAreCutShort) {
  const std::vector<uint8_t> good = fixture("kernel_words").bytes();
  struct damaged {
    const char* what;
    size_t offset;
    uint8_t value;
    size_t keep;
  } cases[] = {
      {"magic", 1, 'X', good.size()},
      {"64-bit class", 4, 2, good.size()},
      {"big-endian", 5, 2, good.size()},
      {"machine", 0x12, 0x3E, good.size()},
      {"truncated before the section headers", 0, 0x7F, 0x200},
  };
  for (const damaged& c : cases) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(c.keep));
    bytes[c.offset] = c.value;
    EXPECT_THROW(elf32_file{bytes}, elf_error) << c.what;
  }
}

}  // namespace
}  // namespace tools
