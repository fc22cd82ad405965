/*
 * Checks how the idr hands out, finds and takes back numbers, each time on a zero-initialised idr
 * local to the test. Entries are addresses inside tag, so a result is compared by pointer. The
 * host field shows whether memory is held: it is null again after idr_destroy, and also once the
 * last entry is removed.
 */
#include <orvik/idr.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "kernel/idr_faults.h"

namespace {

int tag[8];

TEST(Idr, HandsOutTheLowestFreeNumberAndReusesFreedOnes) {
  idr ids{};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(idr_alloc(&ids, &tag[i], 0, 0, GFP_NOWAIT), i);
  EXPECT_EQ(idr_remove(&ids, 1), &tag[1]);
  EXPECT_EQ(idr_remove(&ids, 1), nullptr);
  EXPECT_EQ(idr_find(&ids, 1), nullptr);
  EXPECT_EQ(idr_find(&ids, 2), &tag[2]);
  EXPECT_EQ(idr_alloc(&ids, &tag[5], 0, 0, GFP_NOWAIT), 1);
  EXPECT_EQ(idr_alloc(&ids, &tag[6], 0, 0, GFP_NOWAIT), 4);
  idr_destroy(&ids);
  EXPECT_EQ(ids.host, nullptr);
}

TEST(Idr, HonoursTheRangeAndRefusesBadStarts) {
  // end is exclusive and 0 means no upper limit: with 0..2 taken, {2, 0} gives 3 while {0, 3} has
  // nothing left.
  const struct {
    int start, end, expected;
  } cases[] = {
      {2, 0, 3},        // 0..2 taken beforehand
      {5, 6, 5},
      {0, 3, -ENOSPC},  // 0, 1, 2 taken
      {-1, 0, -EINVAL},
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    idr ids{};
    // A null pointer still occupies its number.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(idr_alloc(&ids, nullptr, 0, 0, GFP_KERNEL), i);
    EXPECT_EQ(idr_alloc(&ids, &tag[0], c.start, c.end, GFP_KERNEL), c.expected);
    idr_destroy(&ids);
  }
}

TEST(Idr, AnInjectedFailureAllocatesNothingAndAnEmptiedIdrHoldsNoMemory) {
  idr ids{};
  idr_preload(GFP_KERNEL);
  // The injected failure is used up by one call, so the second attempt gets number 0.
  host::fail_next_idr_alloc(-ENOMEM);
  EXPECT_EQ(idr_alloc(&ids, &tag[0], 0, 0, GFP_NOWAIT), -ENOMEM);
  EXPECT_EQ(idr_alloc(&ids, &tag[0], 0, 0, GFP_NOWAIT), 0);
  idr_preload_end();
  EXPECT_NE(ids.host, nullptr);
  idr_remove(&ids, 0);
  EXPECT_EQ(ids.host, nullptr);
}

}  // namespace
