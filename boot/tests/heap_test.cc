/*
 * Exercises the boot heap, which hands out blocks upwards and takes space back when the last live
 * block is freed. SetUp resets the four heap globals, so the tests do not depend on their order.
 */
#include <boot/heap.h>
#include <gtest/gtest.h>

namespace boot {
namespace {

class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heap_start = reinterpret_cast<uintptr_t>(boot_heap);
    heap_end = heap_start + boot_heap_size;
    heap_next = 0;
    heap_live = 0;
  }
};

TEST_F(HeapTest, NegativeSizeChangesNothing) {
  EXPECT_EQ(heap_alloc(-1), nullptr);
  EXPECT_EQ(heap_next, 0u);
  EXPECT_EQ(heap_live, 0);
}

TEST_F(HeapTest, ZeroSizeIsAlignedAndLive) {
  void* p = heap_alloc(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
  EXPECT_EQ(heap_live, 1);
}

TEST_F(HeapTest, FirstBlockStartsAtStartRoundedUp) {
  heap_start += 3;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(heap_alloc(4)), (heap_start + 7) & ~uintptr_t{7});
}

TEST_F(HeapTest, BlockEndingAtTheEndIsRefusedAndTheHeapStaysRefusingUntilRewound) {
  EXPECT_EQ(heap_alloc(0x10000), nullptr);
  EXPECT_EQ(heap_alloc(8), nullptr);
  EXPECT_EQ(heap_live, 0);

  heap_next = 0;
  // This block ends at offset 0xFFF8, so 8 more bytes would end exactly at 0x10000, which is
  // already refused.
  void* a = heap_alloc(0xFFF8);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(heap_alloc(8), nullptr);
  heap_free(a);
  EXPECT_EQ(heap_next, heap_start);
  EXPECT_NE(heap_alloc(8), nullptr);
}

TEST_F(HeapTest, OnlyTheLastFreeRewinds) {
  void* a = heap_alloc(16);
  void* b = heap_alloc(16);
  EXPECT_GT(reinterpret_cast<uintptr_t>(b), reinterpret_cast<uintptr_t>(a));
  heap_free(a);
  EXPECT_NE(heap_next, heap_start);
  heap_free(b);
  EXPECT_EQ(heap_next, heap_start);
  // Getting the address of a back proves that the space is reused from the start.
  EXPECT_EQ(heap_alloc(16), a);
}

}  // namespace
}  // namespace boot
