// choose_output_address over many random machines: whatever the memory map
// and the options, a drawn address is aligned, lies in one usable range,
// stays below the limit and overlaps nothing that is still in use; and the
// placement gives up only when no such address exists.
#include <boot/placement.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "placement_fixture.h"

namespace boot {
namespace {

using testing::MiB;

constexpr u32 block_address = 0x0B000000;  // 176 MiB, inside the memory tried

struct range {
  u64 start;
  u64 size;
};

// The ranges are half-open, so [16, 32) and [32, 48) touch without overlapping.
bool overlaps(u64 a, u64 an, u64 b, u64 bn) { return b < a + an && b + bn > a; }

class PlacementProperty : public testing::PlacementTest {
 public:
  void SetUp() override {
    testing::PlacementTest::SetUp();
    // The block is avoided at its own address, so it is placed where a slot could fall.
    // MAP_FIXED_NOREPLACE does not displace an existing mapping, and older kernels may take the
    // address as a mere hint, hence the check of the result.
    void* at = mmap(reinterpret_cast<void*>(uintptr_t{block_address}), 4096, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_EQ(at, reinterpret_cast<void*>(uintptr_t{block_address})) << "cannot place the block at 176 MiB";
    low_block = static_cast<boot_params*>(at);
  }
  void TearDown() override {
    // The base class clears current_boot_params first, before the page it points to is unmapped.
    testing::PlacementTest::TearDown();
    if (low_block) munmap(low_block, 4096);
  }
  boot_params* low_block = nullptr;
};

TEST_F(PlacementProperty, DrawnAddressIsAlwaysSafeAndFoundWheneverOneExists) {
  u32 placed = 0;
  u32 refused = 0;
  for (u32 seed = 0; seed < 3000; ++seed) {
    // Seeding with the loop index lets the seed named in the trace rebuild the same machine.
    std::mt19937_64 rng(seed);
    auto below = [&](u64 n) { return n ? rng() % n : 0; };
    // Distinct MiB for the command line and each node, so their windows
    // never meet.
    std::vector<u32> free_mib;
    for (u32 m = 1; m < 500; ++m) free_mib.push_back(m);
    std::shuffle(free_mib.begin(), free_mib.end(), rng);
    auto fresh_mib = [&] {
      u32 m = free_mib.back();
      free_mib.pop_back();
      return u64{m} * MiB;
    };
    // The framework has already run SetUp once, so the old machine is taken down first; its final
    // TearDown then matches the last SetUp made here.
    TearDown();
    SetUp();
    use_block(low_block);
    randomness(rng());

    // Usable and reserved memory in disjoint pieces, 1 MiB granular.
    std::vector<range> usable;
    // Pieces may touch, since the gap can be 0. An image lying across two touching usable pieces
    // still does not count as placed in one range.
    for (u64 at = below(8) * MiB; at < 700 * MiB && block->e820_count < 12;) {
      u64 size = (1 + below(160)) * MiB;
      bool is_usable = below(4) != 0;
      e820(at, size, is_usable ? e820_usable : e820_reserved);
      if (is_usable) usable.push_back({at, size});
      at += size + below(3) * MiB;
    }

    u32 output = static_cast<u32>((16 + below(64)) * MiB + below(64) * 0x2000);
    // From 512 MiB upwards no slot can end below the limit, so these machines have to be refused.
    if (below(20) == 0) output = static_cast<u32>((512 + below(64)) * MiB);
    u32 size = static_cast<u32>((1 + below(40)) * MiB + below(4096));
    u32 working = static_cast<u32>(size + below(4 * MiB));
    // The input lies somewhere inside the working area. What stays in use is the part from the
    // input to the end of that area.
    u32 input = static_cast<u32>(output + below(working));
    block->protocol_header.working_size = working;
    block->protocol_header.initrd_address = static_cast<u32>(below(500 * MiB));
    block->protocol_header.initrd_size = static_cast<u32>(below(40 * MiB));

    // Options: a few reserved ranges, sometimes a size-only limit or "mem".
    u64 limit = 512 * MiB;
    std::vector<range> reserved;
    std::ostringstream options;
    options << "root=/dev/sda1";
    // Up to five ranges are written but four can be recorded; the fifth sets the overflow flag and
    // placement has to give up.
    u32 ranges = static_cast<u32>(below(6));
    for (u32 i = 0; i < ranges; ++i) {
      u64 at = below(500) * MiB;
      u64 n = (1 + below(64)) * MiB;
      const char* form = below(2) ? "memmap=%lluM$%lluM" : "memmap=%lluM#%lluM";
      char text[64];
      std::snprintf(text, sizeof text, form, static_cast<unsigned long long>(n / MiB),
                    static_cast<unsigned long long>(at / MiB));
      options << ' ' << text;
      reserved.push_back({at, n});
    }
    bool overflow = ranges > 4;
    if (below(4) == 0) {
      u64 n = (64 + below(512)) * MiB;
      options << " mem=" << n / MiB << "M";
      limit = std::min(limit, n);
    }
    if (below(6) == 0) {
      u64 n = (32 + below(512)) * MiB;
      options << " memmap=" << n / MiB << "M";
      // With four ranges recorded, any further value only overflows.
      if (ranges >= 4) {
        overflow = true;
      } else {
        limit = std::min(limit, n);
      }
    }
    u32 line_address = static_cast<u32>(fresh_mib() + below(4096));
    cmdline(options.str(), line_address);
    u64 line_size = options.str().size() + 1;

    // setup_data nodes, some indirect.
    std::vector<range> nodes_in_use;
    u32 node_count = static_cast<u32>(below(4));
    u64 next = 0;
    for (u32 i = 0; i < node_count; ++i) {
      u32 at = static_cast<u32>(fresh_mib() + below(0x80000));
      // At least 24 bytes, so that an indirect record fits whole.
      u32 len = static_cast<u32>(24 + below(2000));
      bool is_indirect = below(2) == 0;
      node& n = add_node(at, len, is_indirect ? setup_data_indirect : 1);
      nodes_in_use.push_back({at, 16u + len});
      if (is_indirect) {
        u64 inner_at = below(500) * MiB;
        u64 inner_size = (1 + below(32)) * MiB;
        indirect(n, 3, inner_at, inner_size);
        nodes_in_use.push_back({inner_at, inner_size});
      }
      // The list is built from its tail: a node links to the one made before it, and the last one
      // made becomes the head. With no nodes the head is 0.
      link(n, next);
      next = at;
    }
    head(next);

    std::vector<range> in_use = {{input, u64{output} + working - input},
                                 {block->protocol_header.initrd_address, block->protocol_header.initrd_size},
                                 {line_address, line_size},
                                 {block_address, 4096}};
    in_use.insert(in_use.end(), reserved.begin(), reserved.begin() + std::min<size_t>(reserved.size(), 4));
    in_use.insert(in_use.end(), nodes_in_use.begin(), nodes_in_use.end());

    // The lowest address allowed is the output, capped at 512 MiB and rounded up to 16 MiB: an
    // output at 17 MiB gives 32 MiB.
    u64 minimum = (std::min<u64>(output, 512 * MiB) + 16 * MiB - 1) & ~u64{16 * MiB - 1};
    // Restates the placement rules on plain lists, independently of the code under test. It judges
    // the drawn address and also serves the search for a possible one.
    auto acceptable = [&](u64 at) {
      if (at % (16 * MiB) != 0 || at < minimum || at + size > limit) return false;
      bool inside = false;
      for (const range& u : usable) inside |= at >= u.start && at + size <= u.start + u.size;
      if (!inside) return false;
      for (const range& r : in_use) {
        if (overlaps(at, size, r.start, r.size)) return false;
      }
      return true;
    };
    bool exists = false;
    // Tries each 16 MiB step below the limit. After an overflow nothing counts as possible,
    // because a refusal is then the right answer.
    for (u64 at = minimum; at < limit && !overflow; at += 16 * MiB) exists |= acceptable(at);

    u32 out = output;
    u32 virtual_address = 16 * MiB;
    choose_output_address(input, 0, &out, size, &virtual_address);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + options.str());
    ASSERT_EQ(memory_limit, limit);
    // The virtual address goes in as 16 MiB and comes back as 0 when placement gave up; otherwise
    // it equals the output.
    if (virtual_address != 0) {
      ++placed;
      ASSERT_EQ(out, virtual_address);
      ASSERT_TRUE(acceptable(out)) << std::hex << "0x" << out << " size 0x" << size;
    } else {
      ++refused;
      ASSERT_EQ(out, output);
      ASSERT_FALSE(exists) << "a safe slot existed but placement gave up";
    }
  }
  // Both outcomes were exercised.
  EXPECT_GT(placed, 1000u);
  EXPECT_GT(refused, 100u);
}

}  // namespace
}  // namespace boot
