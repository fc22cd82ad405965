// unpack_kernel with the real decoder on payloads packed by XZ Utils: the
// fixture kernel linked by ld, its relocation_list from tools/reloc_list.
// The expectations come from the fixture's own ELF, read by the tools' reader.
#include <boot/console.h>
#include <boot/halt.h>
#include <boot/heap.h>
#include <boot/image_constants.h>
#include <boot/kernel_link.h>
#include <boot/payload.h>
#include <boot/unpack.h>
#include <elf32.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "physical_region.h"

namespace boot {
namespace {

using testing::physical_region;

// A file that cannot be opened is recorded as a failure and yields an empty vector, so the test
// goes on.
std::vector<u8> read_file(const std::string& name) {
  std::ifstream in(std::string(FIXTURE_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

// memcpy permits an unaligned position. The bytes are taken in host order, so the result is
// little-endian on a little-endian host; the caller keeps at + 4 within the vector.
u32 le32(const std::vector<u8>& bytes, size_t at) {
  u32 w;
  std::memcpy(&w, bytes.data() + at, 4);
  return w;
}

std::vector<std::string> errors;
void record_error(const char* message) { errors.emplace_back(message); }

// The files are read by the member initializers at the end of the class, which run before SetUp;
// that is why SetUp can already carry the payload.
class UnpackXzTest : public ::testing::Test {
 protected:
  void SetUp() override {
    errors.clear();
    heap_start = heap_end = heap_next = 0;  // the UEFI road: nobody set it up
    heap_live = 0;
    carry(payload);
  }
  void TearDown() override {
    hosted_payload = nullptr;
    image_constants = {};
  }

  // Only a pointer to the container is kept, so the argument must outlive the unpack_kernel call.
  // It needs at least four bytes, because the last four are read as the unpacked length.
  void carry(const std::vector<u8>& container) {
    hosted_payload = container.data();
    image_constants.packed_length = static_cast<u32>(container.size());
    image_constants.unpacked_length = le32(container, container.size() - 4);
    // The limit is the end of the last loadable segment's file bytes, which takes the segments to
    // be in ascending order.
    const tools::elf_segment last = loadable().back();
    kernel_relocation_limit = last.paddr + last.filesz - kernel_physical_start;
  }

  std::vector<tools::elf_segment> loadable() const {
    std::vector<tools::elf_segment> out;
    for (const auto& s : kernel.segments()) {
      if (s.type == elf::segment_load) out.push_back(s);
    }
    return out;
  }

  // Link-time virtual addresses of the words to move, from the list file.
  std::vector<u32> listed() const {
    std::vector<u32> out;
    // Starts at 4 to step over the leading 0 word.
    for (size_t at = 4; at < relocations.size(); at += 4) out.push_back(le32(relocations, at));
    return out;
  }

  // Every byte of every loadable segment as placed, listed words moved by delta.
  void expect_placed(const physical_region& out, u32 delta) const {
    // Collects the bytes checked as relocated words, so that the second pass can compare all
    // others unchanged.
    std::set<u32> moved;
    for (u32 address : listed()) {
      u32 offset = address - kernel_virtual_start;
      // 0 serves as "not found": file offset 0 is where the ELF header sits, not a word to
      // relocate.
      u32 file_offset = 0;
      for (const auto& s : loadable()) {
        // The whole word has to lie inside one segment's file bytes; one that straddles the end is
        // treated as not found.
        if (offset >= s.paddr - kernel_physical_start && offset + 4 <= s.paddr - kernel_physical_start + s.filesz) {
          file_offset = s.offset + offset - (s.paddr - kernel_physical_start);
        }
      }
      // A failed assertion leaves only this helper; the calling test continues.
      ASSERT_NE(file_offset, 0u) << std::hex << address;
      EXPECT_EQ(out.word(offset), le32(kernel.bytes(), file_offset) + delta) << std::hex << address;
      for (u32 i = 0; i < 4; ++i) moved.insert(offset + i);
    }
    for (const auto& s : loadable()) {
      u32 place = s.paddr - kernel_physical_start;
      for (u32 i = 0; i < s.filesz; ++i) {
        if (!moved.count(place + i)) {
          ASSERT_EQ(out.bytes()[place + i], kernel.bytes()[s.offset + i]) << std::hex << place + i;
        }
      }
    }
  }

  u32 symbol_word(const physical_region& out, const char* name) const {
    return out.word(kernel.symbol_value(name) - kernel_virtual_start);
  }

  // The CRC32 of the one block's data stands right before the index, whose
  // size the stream footer gives (backward size).
  size_t block_check_at() const {
    // Counts back from the end: 4 bytes of length trailer, then the 12-byte footer.
    size_t footer = payload.size() - 4 - 12;
    // The field follows the footer's own CRC32 and stores the size in four-byte units less one, so
    // a stored 1 means an index of 8 bytes.
    size_t index_size = (le32(payload, footer + 4) + 1) * 4;
    return footer - index_size - 4;
  }

  u32 region_size() const {
    const tools::elf_segment last = loadable().back();
    // The region must hold the decoded image with its list as well as the kernel's memory size,
    // which may exceed its file bytes. The length comes from the latest carry().
    return std::max(image_constants.unpacked_length, last.paddr + last.memsz - kernel_physical_start);
  }

  tools::elf32_file kernel = tools::elf32_file::read(std::string(FIXTURE_DIR) + "/kernel.elf");
  std::vector<u8> relocations = read_file("kernel.relocs");
  std::vector<u8> payload = read_file("kernel.payload");
};

TEST_F(UnpackXzTest, FixtureIsWhatTheTestsNeed) {
  EXPECT_EQ(loadable().size(), 2u);
  EXPECT_EQ(kernel.segments().size(), 3u) << "two loadable segments and a note";
  EXPECT_GE(listed().size(), 6u);
  EXPECT_EQ(le32(relocations, 0), 0u);
}

TEST_F(UnpackXzTest, AtThePhysicalStartTheImageIsPlacedUnrelocated) {
  physical_region out(kernel_physical_start, region_size());
  ASSERT_TRUE(out.ok());
  u32 entry = unpack_kernel(out.address(), out.address(), record_error);
  // The message is evaluated only when the check fails, and then the list has a first element.
  EXPECT_TRUE(errors.empty()) << errors.front();
  // The result is an offset from the output address, not the address in the ELF header.
  EXPECT_EQ(entry, kernel.entry() - kernel_physical_start);
  expect_placed(out, 0);
  // SetUp left the bounds at 0, so this shows that unpack_kernel set up boot_heap itself.
  EXPECT_EQ(heap_start, reinterpret_cast<uintptr_t>(boot_heap));
  EXPECT_EQ(heap_live, 0);
  EXPECT_EQ(heap_next, heap_start);
}

TEST_F(UnpackXzTest, ElsewhereAbsolutePointersFollowTheKernel) {
  for (u32 address : {0x3000000u, 0x0800000u, 0u}) {
    physical_region out(address, region_size());
    ASSERT_TRUE(out.ok());
    // For 0x0800000 the distance wraps to 0xFF800000, so the additions move pointers down.
    u32 delta = out.address() - kernel_physical_start;
    u32 entry = unpack_kernel(out.address(), 0, record_error);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(entry, kernel.entry() - kernel_physical_start);
    expect_placed(out, delta);
    // The pointers the fixture's data holds, by symbol.
    EXPECT_EQ(symbol_word(out, "entry_pointer"), kernel.symbol_value("kernel_entry") + delta);
    // The pointers are looked up by name, so these checks do not depend on the relocation file
    // that expect_placed() goes by.
    EXPECT_EQ(symbol_word(out, "counter_pointer"), kernel.symbol_value("counter") + delta);
    EXPECT_EQ(symbol_word(out, "pattern_pointer"), kernel.symbol_value("pattern") + delta);
  }
}

TEST_F(UnpackXzTest, BadPayloadsReportAndReturnAllOnes) {
  // The stream ends where the length trailer starts; half of it is certain to lack the index and
  // footer.
  const size_t stream_size = payload.size() - 4;
  const struct {
    const char* what;
    size_t offset;  // byte flipped, or the new length when truncating
    bool truncate;
    const char* message;
  } cases[] = {
      {"stream magic", 0, false, "Input is not in the XZ format (wrong magic bytes)"},
      {"compressed data", 0x40, false, "XZ-compressed data is corrupt"},
      {"block check", block_check_at() + 1, false, "XZ-compressed data is corrupt"},
      {"stream cut short", stream_size / 2, true, "XZ-compressed data is corrupt"},
  };
  for (const auto& c : cases) {
    std::vector<u8> damaged = payload;
    if (c.truncate) {
      damaged.resize(c.offset);
    } else {
      // XOR with a nonzero value always changes the byte.
      damaged[c.offset] ^= 0x55;
    }
    carry(damaged);
    // carry() took the last four bytes as the length, and in a truncated payload those are
    // compressed data. The true length is put back so that only the stream is wrong.
    image_constants.unpacked_length = le32(payload, payload.size() - 4);
    errors.clear();
    // A damaged stream may decode past the end before the check catches it.
    physical_region out(0, region_size() + 0x400000);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(unpack_kernel(out.address(), 0, record_error), 0xFFFFFFFFu) << c.what;
    EXPECT_EQ(errors, std::vector<std::string>{c.message}) << c.what;
    // A failed run must leave the heap empty, since the next row runs on the same heap without a
    // reset.
    EXPECT_EQ(heap_live, 0) << c.what;
    EXPECT_EQ(heap_next, heap_start) << c.what;
  }
  // A filter chain the decoder does not take.
  std::vector<u8> delta_filtered = read_file("kernel_delta.payload");
  carry(delta_filtered);
  errors.clear();
  physical_region delta_out(0, region_size());
  ASSERT_TRUE(delta_out.ok());
  EXPECT_EQ(unpack_kernel(delta_out.address(), 0, record_error), 0xFFFFFFFFu);
  EXPECT_EQ(errors, std::vector<std::string>{"Input was encoded with settings that are not supported by this XZ decoder"});

  // The decoder is usable again after a failure.
  carry(payload);
  physical_region out(kernel_physical_start, region_size());
  ASSERT_TRUE(out.ok());
  errors.clear();
  // The distance is 0 here, so success depends on decoding and placement alone.
  EXPECT_EQ(unpack_kernel(out.address(), 0, record_error), kernel.entry() - kernel_physical_start);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace boot
