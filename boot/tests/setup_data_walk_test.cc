#include <boot/setup_data_walk.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace boot {
namespace {

// A chain of `lead` nodes into a loop of `loop` nodes (0: a plain list that
// ends), walked the way the list walks go: guard on the head, then on each
// next link. Node i lies at 0x1000 + 0x40 * i.
struct walk_result {
  std::set<u64> passed;
  u32 steps = 0;
  bool came_round = false;
};

walk_result walk(u32 lead, u32 loop) {
  const u32 nodes = lead + loop;
  std::vector<u64> next(nodes);
  auto address = [](u32 i) { return u64{0x1000} + 0x40 * i; };
  for (u32 i = 0; i < nodes; ++i) next[i] = i + 1 < nodes ? address(i + 1) : (loop != 0 ? address(lead) : 0);
  walk_result r;
  u64 link = nodes == 0 ? 0 : address(0);
  setup_data_loop_guard guard(link);
  while (link != 0 && r.steps <= 4 * nodes + 4) {
    r.passed.insert(link);
    ++r.steps;
    link = next[(link - 0x1000) / 0x40];
    if (guard.comes_round(link)) {
      r.came_round = true;
      break;
    }
  }
  return r;
}

TEST(SetupDataLoopGuard, APlainListIsWalkedToItsEnd) {
  for (u32 length = 0; length <= 70; ++length) {
    SCOPED_TRACE(length);
    walk_result r = walk(length, 0);
    EXPECT_FALSE(r.came_round);
    EXPECT_EQ(r.steps, length);
  }
}

TEST(SetupDataLoopGuard, ALoopEndsTheWalkOnceEveryNodeWasPassed) {
  for (u32 lead = 0; lead <= 24; ++lead) {
    for (u32 loop = 1; loop <= 40; ++loop) {
      SCOPED_TRACE(testing::Message() << lead << " nodes into a loop of " << loop);
      walk_result r = walk(lead, loop);
      ASSERT_TRUE(r.came_round);
      EXPECT_EQ(r.passed.size(), lead + loop);
      // Brent's method: well within a few times the list's length.
      EXPECT_LE(r.steps, 2 * lead + 3 * loop);
    }
  }
}

}  // namespace
}  // namespace boot
