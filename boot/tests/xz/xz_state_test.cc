// The decoder's state in boot_heap, and the CRC-32 table it is built on.
#include <boot/heap.h>
#include <gtest/gtest.h>

#include "crc32.h"
#include "xz_support.h"

namespace boot::xz::testing {
namespace {

// These tests call the decoder directly instead of through decode_fenced(), so the heap and the
// CRC table have to be prepared here before each one.
class DecoderState : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_boot_heap();
    crc32_init();
  }
};

TEST_F(DecoderState, FitsInTheBootHeapWithRoomForTheProgramHeaders) {
  decoder* d = decoder_create();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(heap_live, 1);
  void* phdrs = heap_alloc(16 * 1024);
  EXPECT_NE(phdrs, nullptr) << "less than 16 KiB left beside the decoder";
  // Both blocks are given back before the check below. reset_boot_heap() leaves heap_next at 0, so
  // finding it at heap_start shows that the allocator itself went back to the beginning.
  heap_free(phdrs);
  decoder_destroy(d);
  EXPECT_EQ(heap_live, 0);
  EXPECT_EQ(heap_next, heap_start);
}

TEST_F(DecoderState, RefusedWhenTheHeapIsTooSmall) {
  // Moves only the end, after SetUp() has set the full size; the next test's SetUp() restores it.
  // A refused decoder must also leave no block allocated.
  heap_end = heap_start + 16 * 1024;
  EXPECT_EQ(decoder_create(), nullptr);
  EXPECT_EQ(heap_live, 0);
}

TEST_F(DecoderState, OneDecoderServesStreamAfterStream) {
  const bytes first = machine_code_data(100000);
  const bytes second = text_data(70000, 41);
  // The first stream uses other literal and position bits than the second, so properties carried
  // over from it would spoil the next decode.
  const bytes s1 = liblzma_encode(first, {.lc = 0, .lp = 4, .pb = 0});
  const bytes s2 = liblzma_encode(second, {});
  bytes out(first.size() + second.size());

  decoder* d = decoder_create();
  ASSERT_NE(d, nullptr);
  // Input, its position and size, then the same three for the output.
  buffers b{s1.data(), 0, s1.size(), out.data(), 0, first.size()};
  ASSERT_EQ(decode(d, &b), stream_end);
  // A failed run leaves nothing behind that the next one would trip over.
  bytes broken = s2;
  // Flips one bit halfway through, well inside the compressed data.
  broken[broken.size() / 2] ^= 0x10;
  buffers bad{broken.data(), 0, broken.size(), out.data(), first.size(), out.size()};
  EXPECT_EQ(decode(d, &bad), data_error);
  // A failed run must hand both positions back as it got them, even if it had already written
  // output.
  EXPECT_EQ(bad.in_pos, 0u);
  EXPECT_EQ(bad.out_pos, first.size());
  // Starts at the same output position as the failed run and overwrites whatever that left there.
  buffers good{s2.data(), 0, s2.size(), out.data(), first.size(), out.size()};
  ASSERT_EQ(decode(d, &good), stream_end);
  decoder_destroy(d);

  // The first result must have survived both later runs, which started right behind it.
  EXPECT_TRUE(std::equal(first.begin(), first.end(), out.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), out.begin() + static_cast<ptrdiff_t>(first.size())));
}

TEST(Crc32, TableIsRebuiltToTheSameValues) {
  crc32_init();
  // A copy is needed, as the second call rebuilds the table in place.
  const std::vector<u32> built(crc32_table, crc32_table + 256);
  crc32_init();
  EXPECT_TRUE(std::equal(built.begin(), built.end(), crc32_table));
  EXPECT_EQ(crc32_table[1], 0x77073096u);
  EXPECT_EQ(crc32_table[255], 0x2D02EF8Du);
}

TEST(Crc32, MatchesLiblzmaOnEveryLengthClass) {
  crc32_init();
  const u8 check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc32(check, sizeof check), 0xCBF43926u);
  const bytes data = random_data(70000, 42);
  // Around the point where the four-lane loop takes over, and lengths that
  // leave one to three bytes for the last lane.
  for (size_t n : {0, 1, 255, 256, 257, 258, 259, 1024, 4099, 65537, 70000}) {
    EXPECT_EQ(crc32(data.data(), n), reference_crc32(data.data(), n)) << n;
  }
  // Passing the CRC of the first 300 bytes as the start value must give the CRC of all 5300.
  EXPECT_EQ(crc32(data.data() + 300, 5000, crc32(data.data(), 300)), reference_crc32(data.data(), 5300));
}

}  // namespace
}  // namespace boot::xz::testing
