/*
 * Builds a small ELF32 kernel in memory and predicts what its bytes look like after placement. The
 * constructor writes the image, relocate_at() extends the list, and decoded() and container()
 * serialize both as they are at the time of the call, so changes must come first. placed_byte() is
 * the reference that placed_word() builds on.
 */
#include "test_kernel.h"

#include <boot/elf.h>
#include <boot/kernel_link.h>

#include <cstring>

namespace boot::testing {

namespace {

// Grows the vector with zeros when the write ends past its size, and otherwise overwrites in
// place.
void put(std::vector<u8>& v, u32 at, const void* bytes, size_t n) {
  if (v.size() < at + n) v.resize(at + n);
  std::memcpy(v.data() + at, bytes, n);
}

void put_u32(std::vector<u8>& v, u32 at, u32 value) { put(v, at, &value, 4); }

elf32_program_header segment(u32 type, u32 offset, u32 place, u32 size) {
  return {type, offset, kernel_virtual_start + place, kernel_physical_start + place, size, size, 0, 0x1000};
}

}  // namespace

test_kernel::test_kernel() : elf(elf_end) {
  // The fixed seed makes every instance identical. The pattern starts at 0x100, above the headers,
  // which take 52 + 3 * 32 = 148 bytes.
  u32 seed = 0x2545F491;
  for (u32 i = 0x100; i < note_file_offset; ++i) {
    seed = seed * 1103515245 + 12345;
    elf[i] = static_cast<u8>(seed >> 16);
  }
  // Fifteen characters and the terminator fill the 16 bytes exactly.
  const char note[note_size] = "NOTE-NOT-PLACED";
  put(elf, note_file_offset, note, note_size);

  elf32_header header{};
  header.magic = elf_magic;
  header.type = 2;
  header.machine = 3;
  header.version = 1;
  header.entry = kernel_physical_start + entry_offset;
  header.phoff = sizeof(elf32_header);
  header.ehsize = sizeof(elf32_header);
  header.phentsize = sizeof(elf32_program_header);
  header.phnum = 3;
  put(elf, 0, &header, sizeof header);
  const elf32_program_header phdrs[] = {
      segment(elf_segment_loadable, text_file_offset, text_place, text_size),
      segment(elf_segment_loadable, data_file_offset, data_place, data_size),
      segment(4, note_file_offset, note_place, note_size),
  };
  put(elf, header.phoff, phdrs, sizeof phdrs);
}

void test_kernel::relocate_at(const std::vector<u32>& offsets) {
  for (u32 offset : offsets) relocation_list.push_back(kernel_virtual_start + offset);
}

std::vector<u8> test_kernel::decoded() const {
  std::vector<u8> out = elf;
  put_u32(out, static_cast<u32>(out.size()), 0);
  for (u32 entry : relocation_list) put_u32(out, static_cast<u32>(out.size()), entry);
  return out;
}

std::vector<u8> test_kernel::container() const {
  std::vector<u8> out = decoded();
  // Both sizes are taken before the vector grows, so the trailer excludes itself: with an empty
  // list it holds 0x3814.
  put_u32(out, static_cast<u32>(out.size()), static_cast<u32>(out.size()));
  return out;
}

int test_kernel::placed_byte(u32 offset) const {
  // Segments take precedence over decoded bytes: offset 0 comes from file offset 0x1000, while
  // 0x1900, between the two segments, stays elf[0x1900].
  if (offset >= text_place && offset < text_place + text_size) return elf[text_file_offset + offset - text_place];
  if (offset >= data_place && offset < data_place + data_size) return elf[data_file_offset + offset - data_place];
  if (offset < elf.size()) return elf[offset];  // left as decoded
  return -1;
}

u32 test_kernel::placed_word(u32 offset) const {
  u32 word = 0;
  // Assembled lowest byte first; the mask reduces the -1 for a byte beyond the image to 0xFF.
  for (u32 i = 0; i < 4; ++i) word |= static_cast<u32>(placed_byte(offset + i) & 0xFF) << (8 * i);
  return word;
}

}  // namespace boot::testing
