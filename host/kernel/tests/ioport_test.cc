/*
 * Claims and releases port ranges below the one global ioport_resource and checks which requests
 * are refused. Results are read back through claimed_io_regions, io_ports_claimed and the kernel
 * log. As that tree outlives a test, the fixture releases whatever is still claimed.
 */
#include "kernel/ioport.h"
#include "kernel/log.h"

#include <gtest/gtest.h>

namespace host {
namespace {

class IoportTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // end is the last port inside the region, hence the + 1: 0x200..0x203 is released as 4 ports.
    for (const auto& r : claimed_io_regions()) __release_region(&ioport_resource, r.start, r.end - r.start + 1);
  }
};

TEST_F(IoportTest, ClaimsAreExclusiveAndOrdered) {
  ASSERT_NE(__request_region(&ioport_resource, 0x300, 4, "b", 0), nullptr);
  ASSERT_NE(__request_region(&ioport_resource, 0x200, 4, "a", 0), nullptr);
  ASSERT_NE(__request_region(&ioport_resource, 0x304, 4, "c", 0), nullptr);

  // One shared port is enough for a conflict: {0x2fe, 4} ends at 0x301, and {0x203, 0x100} touches
  // both a and b. Region c at 0x304 was accepted because b ends at 0x303.
  struct { resource_size_t start, n; } conflicts[] = {
      {0x300, 4}, {0x2fe, 4}, {0x303, 1}, {0x1ff, 2}, {0x203, 0x100},
  };
  for (auto c : conflicts) EXPECT_EQ(__request_region(&ioport_resource, c.start, c.n, "x", 0), nullptr) << c.start;

  auto regions = claimed_io_regions();
  ASSERT_EQ(regions.size(), 3u);
  EXPECT_EQ(regions[0].start, 0x200u);
  EXPECT_EQ(regions[1].start, 0x300u);
  EXPECT_EQ(regions[2].end, 0x307u);
  EXPECT_EQ(regions[2].name, "c");
}

TEST_F(IoportTest, RefusesEmptyAndOutOfRangeRequests) {
  // {0xfffe, 4} would end at 0x10001, past the last port 0xffff; 0xfffc with 4 ports just fits.
  struct { resource_size_t start, n; } bad[] = {
      {0x200, 0}, {0xfffe, 4}, {0x10000, 1}, {0xffffffff, 2},
  };
  for (auto c : bad) EXPECT_EQ(__request_region(&ioport_resource, c.start, c.n, "x", 0), nullptr) << c.start;
  EXPECT_NE(__request_region(&ioport_resource, 0xfffc, 4, "top", 0), nullptr);
}

TEST_F(IoportTest, ReleaseNeedsTheExactRegion) {
  resource* r = __request_region(&ioport_resource, 0x200, 4, "a", 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->parent, &ioport_resource);
  EXPECT_TRUE(r->flags & IORESOURCE_BUSY);
  // The whole log is compared below, so earlier lines must go first.
  clear_kernel_log();
  __release_region(&ioport_resource, 0x200, 2);
  __release_region(&ioport_resource, 0x201, 4);
  EXPECT_TRUE(io_ports_claimed(0x203, 1));
  EXPECT_EQ(kernel_log(),
            "\0014Trying to free nonexistent resource <0x0200-0x0201>\n"
            "\0014Trying to free nonexistent resource <0x0201-0x0204>\n");
  __release_region(&ioport_resource, 0x200, 4);
  EXPECT_FALSE(io_ports_claimed(0, 0x10000));
  // Overlaps the old 0x200..0x203, so it succeeds only if that region is really gone.
  EXPECT_NE(__request_region(&ioport_resource, 0x202, 4, "again", 0), nullptr);
}

TEST_F(IoportTest, NameIsKeptByTheHost) {
  char name[] = "board";
  ASSERT_NE(__request_region(&ioport_resource, 0x200, 4, name, 0), nullptr);
  name[0] = 'X';
  EXPECT_EQ(claimed_io_regions().at(0).name, "board");
}

}  // namespace
}  // namespace host
