// unpack_kernel around a scripted decoder: result mapping, ELF placement,
// relocation and the heap. The real decoder's runs are in unpack_xz_test.cc.
#include <boot/console.h>
#include <boot/elf.h>
#include <boot/halt.h>
#include <boot/heap.h>
#include <boot/image_constants.h>
#include <boot/kernel_link.h>
#include <boot/payload.h>
#include <boot/unpack.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_ports.h"
#include "fake_xz.h"
#include "physical_region.h"
#include "test_kernel.h"

namespace boot {
namespace {

using testing::physical_region;
using testing::test_kernel;
namespace fake_xz = testing::fake_xz;

// Reaches past note_place at 0x5000, so a note segment moved by mistake would show up inside the
// region.
constexpr u32 region_size = 0x10000;
constexpr u16 com1 = 0x3F8;

// Global because the callback receives nothing but the message; SetUp empties it for each test.
std::vector<std::string> errors;
void record_error(const char* message) { errors.emplace_back(message); }

// Prepares the globals that unpack_kernel works from: payload pointer, lengths, relocation limit,
// heap and serial port. A test calls carry() first and then halts(), which turns a halt into a
// return value.
class UnpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_xz::reset();
    errors.clear();
    // The heap counts as set up already, with nothing allocated. Tests later expect heap_live 0
    // and heap_next back at heap_start once everything has been freed.
    heap_start = reinterpret_cast<uintptr_t>(boot_heap);
    heap_end = heap_start + boot_heap_size;
    heap_next = 0;
    heap_live = 0;
    serial_base = com1;  // halts become visible
  }
  void TearDown() override {
    serial_base = 0;
    // The pointer leads into container_, which is destroyed with the fixture.
    hosted_payload = nullptr;
    image_constants = {};
  }

  // Makes the kernel the image's payload.
  void carry(const test_kernel& kernel) {
    // hosted_payload is a raw pointer, so the container is kept in a member that lives through the
    // run. The kernel itself is copied and may be a temporary; changes made to it after this call
    // have no effect.
    container_ = kernel.container();
    hosted_payload = container_.data();
    image_constants.packed_length = static_cast<u32>(container_.size());
    image_constants.unpacked_length = static_cast<u32>(kernel.decoded().size());
    kernel_relocation_limit = test_kernel::relocation_limit;
  }

  // Runs unpack_kernel; true when it halted (and what the console showed).
  bool halts(u32 output, u32* result = nullptr) {
    ports.writes.clear();
    try {
      // record_error returns, so a halt seen here was raised by unpack_kernel itself and not by
      // the callback. On a halt *result keeps the caller's value.
      u32 r = unpack_kernel(output, output, record_error);
      if (result) *result = r;
      return false;
    } catch (const halted&) {
      return true;
    }
  }
  std::string console() const { return ports.bytes_to(com1); }
  // As the serial port shows fatal_error(text), a line feed as CR LF.
  static std::string framed(const std::string& text) {
    // The text is inserted as it is, so a line break inside it must already be written as CR LF,
    // as in the relocation message.
    return "\r\n\r\n" + text + "\r\n\r\n -- System halted";
  }

  testing::fake_ports ports;
  std::vector<u8> container_;
};

TEST_F(UnpackTest, DecoderResultsMapToTheFiveMessagesAndAllOnes) {
  test_kernel kernel;
  carry(kernel);
  physical_region out(0, region_size);
  // buf_error shares its message with data_error. ok counts as a bug as well, since a finished
  // decode has to end with another result.
  const struct {
    xz::result result;
    const char* message;
  } cases[] = {
      {xz::mem_error, "XZ decompressor ran out of memory"},
      {xz::format_error, "Input is not in the XZ format (wrong magic bytes)"},
      {xz::options_error, "Input was encoded with settings that are not supported by this XZ decoder"},
      {xz::data_error, "XZ-compressed data is corrupt"},
      {xz::buf_error, "XZ-compressed data is corrupt"},
      {xz::ok, "Bug in the XZ decompressor"},
      {xz::unsupported_check, "Bug in the XZ decompressor"},
      {xz::memlimit_error, "Bug in the XZ decompressor"},
      {static_cast<xz::result>(9), "Bug in the XZ decompressor"},
  };
  for (const auto& c : cases) {
    // The list is emptied per row because the comparison below expects exactly one message.
    errors.clear();
    fake_xz::result = c.result;
    u32 result = 0;
    EXPECT_FALSE(halts(out.address(), &result)) << c.message;
    EXPECT_EQ(result, 0xFFFFFFFFu);
    EXPECT_EQ(errors, std::vector<std::string>{c.message});
    EXPECT_EQ(fake_xz::live_decoders, 0) << "decoder released";
    EXPECT_EQ(heap_live, 0);
    // Shows that the failure path also gives its memory back; a block left allocated would disturb
    // the next row.
    EXPECT_EQ(heap_next, heap_start);
  }
}

TEST_F(UnpackTest, NoDecoderMeansOutOfMemory) {
  carry(test_kernel{});
  physical_region out(0, region_size);
  // With creation refused there is no decoder to return a result, yet the message must be the same
  // as for mem_error.
  fake_xz::refuse_create = true;
  u32 result = 0;
  EXPECT_FALSE(halts(out.address(), &result));
  EXPECT_EQ(result, 0xFFFFFFFFu);
  EXPECT_EQ(errors, std::vector<std::string>{"XZ decompressor ran out of memory"});
}

TEST_F(UnpackTest, WithFatalErrorAsCallbackADecodingFailureNeverReturns) {
  carry(test_kernel{});
  physical_region out(0, region_size);
  fake_xz::result = xz::data_error;
  // fatal_error throws halted out of the callback, so the all-ones return value is not reached.
  EXPECT_THROW(unpack_kernel(out.address(), 0, fatal_error), halted);
  EXPECT_EQ(console(), framed("XZ-compressed data is corrupt"));
}

TEST_F(UnpackTest, AtThePhysicalStartSegmentsArePlacedAndNothingIsRelocated) {
  test_kernel kernel;
  // Malformed on purpose: with no relocation needed the list is not read.
  kernel.relocation_list = {0x00000010, kernel_virtual_start + 0x100, 0xFFFFFFFF};
  carry(kernel);
  // Output at the physical start makes the distance 0, the one case in which the list is skipped.
  physical_region out(kernel_physical_start, region_size);
  ASSERT_TRUE(out.ok());

  u32 entry = 0;
  ASSERT_FALSE(halts(out.address(), &entry)) << console();
  EXPECT_EQ(entry, test_kernel::entry_offset);
  EXPECT_TRUE(errors.empty());
  // Runs over the whole image, including the gap between text and data and the tail behind data,
  // where decoded bytes must survive the moves.
  for (u32 offset = 0; offset < test_kernel::elf_end; ++offset) {
    ASSERT_EQ(out.bytes()[offset], kernel.placed_byte(offset)) << "offset 0x" << std::hex << offset;
  }
  // 0x5000 lies past the end of the image at 0x3810, so neither decoding nor placement may write
  // there.
  EXPECT_EQ(out.bytes()[test_kernel::note_place], physical_region::untouched) << "note segment moved";
  EXPECT_EQ(fake_xz::crc_table_builds, 1);
  EXPECT_EQ(heap_live, 0);
  EXPECT_EQ(heap_next, heap_start);
}

TEST_F(UnpackTest, ElsewhereEveryListedWordMovesByTheDistance) {
  // Aligned and unaligned words in both segments, the first placed byte, and
  // words where the two segments' moves leave decoded bytes.
  const std::vector<u32> offsets = {0x0, 0x4, 0x101, 0x7FE, 0x17FC, 0x1900, 0x2000, 0x2403, 0x27FC};
  for (u32 address : {0x2000000u, 0x0400000u, 0u}) {
    test_kernel kernel;
    kernel.relocate_at(offsets);
    carry(kernel);
    physical_region out(address, region_size);
    ASSERT_TRUE(out.ok());
    // Unsigned arithmetic lets the kernel move down too: output 0x0400000 gives 0x0400000 -
    // 0x1000000 = 0xFF400000, and adding that wraps to the lower address.
    u32 delta = out.address() - kernel_physical_start;

    u32 entry = 0;
    ASSERT_FALSE(halts(out.address(), &entry)) << console();
    EXPECT_EQ(entry, test_kernel::entry_offset);
    for (u32 offset : offsets) {
      EXPECT_EQ(out.word(offset), kernel.placed_word(offset) + delta)
          << "output 0x" << std::hex << out.address() << " word 0x" << offset;
    }
    // Covers all four bytes of a listed word, so the unaligned entry 0x101 excludes 0x101 to 0x104
    // from the plain comparison below.
    auto listed = [&](u32 offset) {
      for (u32 o : offsets) {
        if (offset >= o && offset < o + 4) return true;
      }
      return false;
    };
    for (u32 offset = 0; offset < test_kernel::relocation_limit; ++offset) {
      if (!listed(offset)) {
        ASSERT_EQ(out.bytes()[offset], kernel.placed_byte(offset)) << std::hex << offset;
      }
    }
    EXPECT_EQ(out.bytes()[test_kernel::note_place], physical_region::untouched);
  }
}

TEST_F(UnpackTest, AnEmptyListAppliesNothing) {
  test_kernel kernel;
  carry(kernel);
  // The distance is not 0 here, so the list is read; its leading 0 must end it before anything is
  // changed.
  physical_region out(0x2000000, region_size);
  ASSERT_TRUE(out.ok());
  ASSERT_FALSE(halts(out.address()));
  for (u32 offset = 0; offset < test_kernel::relocation_limit; ++offset) {
    ASSERT_EQ(out.bytes()[offset], kernel.placed_byte(offset)) << std::hex << offset;
  }
}

TEST_F(UnpackTest, RelocationBoundsAreInclusiveAtBothEnds) {
  // The limit is 0x2800, the end of data. An entry exactly there is accepted although its word
  // lies behind the segment, where decoded bytes remain.
  const u32 limit = test_kernel::relocation_limit;
  const struct {
    u32 entry;
    bool halts;
  } cases[] = {
      {kernel_virtual_start, false},
      {kernel_virtual_start + limit, false},
      {kernel_virtual_start - 1, true},
      {kernel_virtual_start + limit + 1, true},
      {0x00001000, true},
      {0xFFFFFFFF, true},
  };
  for (const auto& c : cases) {
    test_kernel kernel;
    kernel.relocation_list = {c.entry};
    carry(kernel);
    physical_region out(0x2000000, region_size);
    ASSERT_TRUE(out.ok());
    // Wraps for an entry below the virtual start; it is used only for the accepted entries.
    u32 offset = c.entry - kernel_virtual_start;
    EXPECT_EQ(halts(out.address()), c.halts) << std::hex << c.entry;
    if (c.halts) {
      EXPECT_EQ(console(), framed("32-bit relocation outside of kernel!\r\n")) << std::hex << c.entry;
    } else {
      EXPECT_EQ(out.word(offset), kernel.placed_word(offset) + 0x1000000) << std::hex << c.entry;
    }
  }
}

TEST_F(UnpackTest, EntriesAfterAnOutOfRangeOneAreAppliedBeforeTheHalt) {
  test_kernel kernel;
  // The list is worked from its last entry towards the leading 0. Here 0x20 is applied first, the
  // bad entry then halts, and 0x10 is not reached and keeps its placed value.
  kernel.relocate_at({0x10});
  kernel.relocation_list.push_back(kernel_virtual_start + test_kernel::relocation_limit + 1);
  kernel.relocate_at({0x20});
  carry(kernel);
  physical_region out(0x2000000, region_size);
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(halts(out.address()));
  EXPECT_EQ(out.word(0x20), kernel.placed_word(0x20) + 0x1000000);
  EXPECT_EQ(out.word(0x10), kernel.placed_word(0x10));
}

TEST_F(UnpackTest, RelocationLimitComesFromTheBuild) {
  test_kernel kernel;
  kernel.relocate_at({0x100});
  carry(kernel);
  // Must follow carry(), which sets the limit itself. Offset 0x100 is then one past the limit,
  // though well inside the image.
  kernel_relocation_limit = 0xFF;
  physical_region out(0x2000000, region_size);
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(halts(out.address()));
  EXPECT_EQ(console(), framed("32-bit relocation outside of kernel!\r\n"));
}

TEST_F(UnpackTest, BadElfMagicHaltsWhateverTheCallback) {
  // No magic at all, one with a single bit wrong in its first byte, and the right bytes in reverse
  // order.
  for (u32 magic : {0u, 0x464C457Eu, 0x7F454C46u}) {
    test_kernel kernel;
    std::memcpy(kernel.elf.data(), &magic, 4);
    carry(kernel);
    physical_region out(0, region_size);
    EXPECT_TRUE(halts(out.address())) << std::hex << magic;
    EXPECT_EQ(console(), framed("Kernel is not a valid ELF file"));
    // The message goes straight to the halt, so the caller's callback sees nothing.
    EXPECT_TRUE(errors.empty());
  }
}

TEST_F(UnpackTest, NoHeapForTheProgramHeadersHalts) {
  test_kernel kernel;
  u16 phnum = 2048;  // 64 KiB of program headers: more than the heap holds
  // Only the count is raised and no headers are added; the allocation fails before they would be
  // used. The patch has to come before carry() copies the image.
  std::memcpy(kernel.elf.data() + offsetof(elf32_header, phnum), &phnum, 2);
  carry(kernel);
  physical_region out(0, region_size);
  EXPECT_TRUE(halts(out.address()));
  EXPECT_EQ(console(), framed("Failed to allocate space for phdrs"));
}

TEST_F(UnpackTest, SetsUpTheHeapOnlyWhenNobodyDid) {
  test_kernel kernel;
  carry(kernel);
  physical_region out(0, region_size);

  // Zero bounds stand for a heap nobody has set up; unpack_kernel must then choose boot_heap.
  heap_start = heap_end = 0;
  ASSERT_FALSE(halts(out.address()));
  EXPECT_EQ(heap_start, reinterpret_cast<uintptr_t>(boot_heap));
  EXPECT_EQ(heap_end, heap_start + 0x10000);
  EXPECT_EQ(heap_next, heap_start);
  EXPECT_EQ(heap_live, 0);

  // Set up by someone else, with a block still live: left as found.
  static u8 other_heap[0x10000];
  heap_start = reinterpret_cast<uintptr_t>(other_heap);
  heap_end = heap_start + sizeof other_heap;
  heap_next = 0;
  heap_live = 0;
  // The held block keeps heap_live above 0, so the frees inside unpack_kernel cannot rewind the
  // heap to its start.
  void* held = heap_alloc(100);
  uintptr_t next = heap_next;
  ASSERT_FALSE(halts(out.address()));
  EXPECT_EQ(heap_start, reinterpret_cast<uintptr_t>(other_heap));
  EXPECT_EQ(heap_end, heap_start + sizeof other_heap);
  EXPECT_EQ(heap_live, 1);
  EXPECT_GE(heap_next, next);
  heap_free(held);
  // Freeing the last live block is what rewinds heap_next.
  EXPECT_EQ(heap_next, heap_start);
}

}  // namespace
}  // namespace boot
