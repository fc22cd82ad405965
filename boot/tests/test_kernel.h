// A synthesized kernel proper as the payload carries it: an ELF32 image with
// two loadable segments and a note segment, then its relocation_list.
//
// Layout (file offset -> offset from the physical start):
//   text  0x1000 + 0x1800 bytes -> 0x0000 (moves down 0x1000 over itself)
//   data  0x3000 + 0x0800 bytes -> 0x2000
//   note  0x3800 + 0x0010 bytes -> 0x5000 if it were moved (it must not be)
#pragma once

#include <boot/types.h>

#include <vector>

namespace boot::testing {

struct test_kernel {
  static constexpr u32 text_file_offset = 0x1000, text_place = 0x0000, text_size = 0x1800;
  static constexpr u32 data_file_offset = 0x3000, data_place = 0x2000, data_size = 0x0800;
  static constexpr u32 note_file_offset = 0x3800, note_place = 0x5000, note_size = 0x10;
  static constexpr u32 elf_end = 0x3810;
  static constexpr u32 relocation_limit = data_place + data_size;
  static constexpr u32 entry_offset = 0x123;

  std::vector<u8> elf;               // the ELF image alone
  std::vector<u32> relocation_list;  // entries after the leading 0, in list order

  // Segment bytes are a pseudo-random pattern, so any misplaced byte shows.
  test_kernel();

  // Relocation entries for words at these offsets from the physical start.
  void relocate_at(const std::vector<u32>& offsets);

  std::vector<u8> decoded() const;    // ELF image + relocation_list
  std::vector<u8> container() const;  // stored as it is, + u32 length trailer

  // The word at an offset from the physical start once placed, not relocated.
  u32 placed_word(u32 offset) const;
  // The byte at an offset from the physical start after placing: a segment's
  // byte, the decoded byte where no segment lands, -1 beyond the ELF image.
  int placed_byte(u32 offset) const;
};

}  // namespace boot::testing
