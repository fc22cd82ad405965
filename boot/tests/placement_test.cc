/*
 * Checks choose_output_address case by case, from the command line and memory maps to the drawn
 * address and the serial warnings. Most tests describe a machine through the fixture, call run()
 * and look at the result; others call scan_region or add_slot_area directly to see the slots
 * before a draw. The avoid list, slot areas, limit and option ranges are globals, so loops clear
 * them between rounds. Direct callers of scan_region must also set memory_limit, which the reset
 * leaves at 0.
 */
#include <boot/halt.h>
#include <boot/placement.h>
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "placement_fixture.h"

namespace boot {
namespace {

using testing::framed;
using testing::host_address;
using testing::kernel_size;
using testing::MiB;
using Placement = testing::PlacementTest;

const std::string no_region = "Physical KASLR disabled: no suitable memory region!";
// Already carries its frame, with one more line break at the end than framed() gives, so it is
// compared as it stands.
const std::string invalid = "\r\n\r\nInvalid physical address chosen!\r\n\r\n\r\n";

// Reads back the ranges recorded from the options, in the order they were recorded; they sit in
// avoid_list from first_memmap_entry on.
std::vector<std::pair<u64, u64>> memmap_ranges() {
  std::vector<std::pair<u64, u64>> ranges;
  for (u32 i = 0; i < memmap_region_count; ++i) {
    ranges.emplace_back(avoid_list[first_memmap_entry + i].start, avoid_list[first_memmap_entry + i].size);
  }
  return ranges;
}

TEST_F(Placement, NokaslrChangesNothing) {
  cmdline("quiet nokaslr");
  e820(0, 512 * MiB);
  block->protocol_header.load_flags = load_flag_loaded_high;
  placement p = run(16 * MiB);
  EXPECT_EQ(p.output, 16 * MiB);
  EXPECT_EQ(p.virtual_address, 16 * MiB);
  // The flags must be equal as a whole, which also shows that the random-placement flag was not
  // added. The virtual address stays at 16 MiB here, while a failed placement sets it to 0.
  EXPECT_EQ(block->protocol_header.load_flags, load_flag_loaded_high);
  EXPECT_EQ(warnings(), framed("KASLR disabled: 'nokaslr' on cmdline."));
}

TEST_F(Placement, LookalikeOfNokaslrDoesNotCount) {
  cmdline("nokaslrx");
  e820(0, 512 * MiB);
  placement p = run();
  EXPECT_NE(block->protocol_header.load_flags & load_flag_random_placement, 0);
  EXPECT_EQ(p.virtual_address, p.output);
  EXPECT_EQ(warnings(), "");
}

TEST_F(Placement, FillsTheAvoidListFromTheBlock) {
  // Longer than the 2048 bytes that are avoided for a command line, so the entry below shows the
  // cap.
  std::string long_line(3000, 'x');
  cmdline(long_line);
  // Address and size come in two halves: high 1 and low 0x0FFDF000 make 0x10FFDF000. Dropping a
  // high half would protect the wrong memory.
  block->protocol_header.initrd_address = 0x0FFDF000;
  block->initrd_address_high = 1;
  block->protocol_header.initrd_size = 0x21000;
  block->initrd_size_high = 2;
  e820(0, 512 * MiB);
  block->protocol_header.working_size = kernel_size;
  u32 output = 32 * MiB;
  u32 virtual_address = 0;
  // The input starts 0x300000 into the output area, so the first entry runs from there to the end
  // of the working area and is shorter by that amount.
  choose_output_address(output + 0x300000, 0, &output, kernel_size, &virtual_address);
  EXPECT_EQ(avoid_list[0].start, 32u * MiB + 0x300000);
  EXPECT_EQ(avoid_list[0].size, kernel_size - 0x300000u);
  EXPECT_EQ(avoid_list[1].start, 0x1'0FFDF000ull);
  EXPECT_EQ(avoid_list[1].size, 0x2'00021000ull);
  EXPECT_EQ(avoid_list[2].start, host_address(line->data()));
  EXPECT_EQ(avoid_list[2].size, 2048u);
  EXPECT_EQ(avoid_list[3].start, host_address(block));
  EXPECT_EQ(avoid_list[3].size, 4096u);
}

TEST_F(Placement, WithoutCommandLineRandomisationStillRuns) {
  e820(0, 512 * MiB);
  placement p = run();
  EXPECT_EQ(avoid_list[2].start, 0u);
  EXPECT_EQ(avoid_list[2].size, 0u);
  EXPECT_EQ(p.output % (16 * MiB), 0u);
  EXPECT_EQ(p.virtual_address, p.output);
  EXPECT_EQ(heap_live, 0);
  EXPECT_EQ(warnings(), "");
}

TEST_F(Placement, OutputAbove512MiBFailsWithTheSingleWarning) {
  e820(0, 1024 * MiB);
  // 0x21000000 is 528 MiB, past the 512 MiB limit. The failure comes before any draw, so the
  // warning about an invalid address is absent, yet the random-placement flag is already set.
  placement p = run(0x21000000);
  EXPECT_EQ(p.output, 0x21000000u);
  EXPECT_EQ(p.virtual_address, 0u);
  EXPECT_EQ(warnings(), framed(no_region));
  EXPECT_NE(block->protocol_header.load_flags & load_flag_random_placement, 0);
}

TEST_F(Placement, NoSlotGivesBothWarnings) {
  // Usable memory ends at 16 MiB, just where the lowest allowed slot begins. The map is walked and
  // the draw finds nothing, which adds the first warning.
  e820(0, 16 * MiB);
  e820(16 * MiB, 496 * MiB, e820_reserved);
  placement p = run(16 * MiB);
  EXPECT_EQ(p.output, 16 * MiB);
  EXPECT_EQ(p.virtual_address, 0u);
  EXPECT_EQ(warnings(), invalid + framed(no_region));
}

// What an option line should leave behind: the memory limit, which is 512 MiB unless lowered, the
// reserved ranges, and whether there were too many of them.
struct option_case {
  const char* line;
  u64 limit;
  std::vector<std::pair<u64, u64>> ranges;
  bool overflow = false;
};

class MemoryOptions : public testing::PlacementTest, public ::testing::WithParamInterface<option_case> {};

TEST_P(MemoryOptions, SetLimitAndRanges) {
  const option_case& c = GetParam();
  cmdline(c.line);
  e820(0, 1024 * MiB);
  run();
  EXPECT_EQ(memory_limit, c.limit);
  EXPECT_EQ(memmap_ranges(), c.ranges);
  EXPECT_EQ(memmap_overflow, c.overflow);
  EXPECT_EQ(heap_live, 0) << "command-line copy not freed";
}

constexpr u64 M = MiB;
// A limit can only go down, and 0 is ignored, so "mem=0 mem=128M" gives 128 MiB. A bare "--" ends
// the options, but "--=x" does not. A size alone sets the limit; with $, # or ! it reserves a
// range, and with @ it records none. A part that is no size, like exactmap, ends the parsing of
// its value, so the range after it is lost.
INSTANTIATE_TEST_SUITE_P(
    Lines, MemoryOptions,
    ::testing::Values(
        option_case{"mem=256M", 256 * M, {}}, option_case{"mem=1G", 512 * M, {}},
        option_case{"mem=nopentium", 512 * M, {}}, option_case{"mem", 512 * M, {}},
        option_case{"mem=0 mem=128M", 128 * M, {}}, option_case{"mem=128M mem=256M", 128 * M, {}},
        option_case{"\"mem=128M\"", 128 * M, {}}, option_case{"-- mem=128M", 512 * M, {}},
        option_case{"--=x mem=128M", 128 * M, {}}, option_case{"a -- memmap=64M$256M", 512 * M, {}},
        option_case{"memmap=128M", 128 * M, {}}, option_case{"memmap=0", 512 * M, {}},
        option_case{"memmap", 512 * M, {}},
        option_case{"memmap=64M$256M", 512 * M, {{256 * M, 64 * M}}},
        option_case{"memmap=64M@256M", 512 * M, {}},
        option_case{"memmap=exactmap,64M$256M", 512 * M, {}},
        option_case{"memmap=x,64M$256M", 512 * M, {}},
        option_case{"memmap=64M#256M,32M!128M", 512 * M, {{256 * M, 64 * M}, {128 * M, 32 * M}}},
        option_case{"memmap=64M@256M,32M$128M", 512 * M, {{128 * M, 32 * M}}},
        option_case{"memmap=0x4000000$0x10000000", 512 * M, {{256 * M, 64 * M}}},
        // An explicit start of 0 reserves the range; it is no memory limit.
        option_case{"memmap=64M$0", 512 * M, {{0, 64 * M}}},
        option_case{"efi_fake_mem=16M@128M:0x40000", 512 * M, {{128 * M, 16 * M}}},
        option_case{"efi_fake_mem=16M@128M:0x1", 512 * M, {}},
        option_case{"efi_fake_mem=16M@128M", 512 * M, {}},
        option_case{"efi_fake_mem=16M@128M:junk", 512 * M, {}},
        option_case{"efi_fake_mem=16M@0:0x40000", 512 * M, {{0, 16 * M}}},
        option_case{"efi_fake_mem=16M$128M", 512 * M, {{128 * M, 16 * M}}},
        option_case{"memmap=1M$1M,2M$2M,3M$3M,4M$4M", 512 * M, {{1 * M, 1 * M}, {2 * M, 2 * M}, {3 * M, 3 * M}, {4 * M, 4 * M}}},
        option_case{"memmap=1M$1M,2M$2M,3M$3M,4M$4M,5M$5M", 512 * M,
                    {{1 * M, 1 * M}, {2 * M, 2 * M}, {3 * M, 3 * M}, {4 * M, 4 * M}}, true},
        option_case{"memmap=1M$1M memmap=2M$2M memmap=3M$3M memmap=4M$4M memmap=5M$5M", 512 * M,
                    {{1 * M, 1 * M}, {2 * M, 2 * M}, {3 * M, 3 * M}, {4 * M, 4 * M}}, true},
        option_case{"memmap=64M$256M mem=128M", 128 * M, {{256 * M, 64 * M}}}));

TEST_F(Placement, TooManyOptionRangesFailWithTheSingleWarning) {
  cmdline("memmap=1M$1M,2M$2M,3M$3M,4M$4M,5M$5M");
  e820(0, 512 * MiB);
  placement p = run();
  EXPECT_EQ(p.virtual_address, 0u);
  EXPECT_EQ(p.output, 16 * MiB);
  // The overflow is seen before the memory map is walked, so the warning about an invalid address
  // does not appear.
  EXPECT_EQ(warnings(), framed(no_region));
}

// memmap=64M$0 asks that the first 64 MiB stay untouched: the only slot left
// in 80 MiB of memory is the one at 64 MiB.
TEST_F(Placement, ReservedRangeAtZeroIsAvoided) {
  cmdline("memmap=64M$0");
  e820(0, 80 * MiB);
  // The draw depends on the time-stamp counter, so one run could miss a wrong slot by luck; many
  // values make that unlikely.
  for (u64 seed = 0; seed < 32; ++seed) {
    testing::reset_placement();
    randomness(seed * 0x9E3779B97F4A7C15ull);
    placement p = run(16 * MiB, 16 * MiB);
    EXPECT_EQ(p.output, 64 * MiB) << seed;
  }
}

TEST_F(Placement, LimitBelowMinimumPlusKernelFails) {
  cmdline("mem=32M");
  e820(0, 512 * MiB);
  placement p = run(16 * MiB, kernel_size);  // 16 MiB + kernel_size passes 32 MiB
  EXPECT_EQ(p.virtual_address, 0u);
  EXPECT_EQ(warnings(), framed(no_region));
}

// Every slot is drawn for some random value, and nothing else is.
TEST_F(Placement, DrawReachesEverySlotOfEveryArea) {
  e820(16 * MiB, 16 * MiB);             // one slot
  e820(64 * MiB, 48 * MiB);             // three slots
  e820(200 * MiB, 40 * MiB, e820_reserved);
  std::set<u32> seen;
  for (u64 seed = 0; seed < 400; ++seed) {
    testing::reset_placement();
    randomness(seed * 0x2545F4914F6CDD1Dull);
    placement p = run(16 * MiB, 16 * MiB);
    ASSERT_EQ(p.virtual_address, p.output);
    seen.insert(p.output);
  }
  EXPECT_EQ(seen, (std::set<u32>{16 * MiB, 64 * MiB, 80 * MiB, 96 * MiB}));
  // The counts belong to the last round, as the reset clears them before each run.
  EXPECT_EQ(slot_area_count, 2u);
  EXPECT_EQ(slot_total, 4u);
}

// The memory map entry as the loader hands it over. The explicit pad keeps start at offset 8 even
// where a 64-bit field needs just 4-byte alignment, as on 32-bit x86.
struct descriptor {
  u32 type;
  u32 pad;
  u64 start;
  u64 virt;
  u64 pages;
  u64 attribute;
};
static_assert(sizeof(descriptor) == 40);

TEST_F(Placement, MirroredEfiMemoryIsPreferred) {
  // Bit 16 of the attribute marks mirrored memory. The second entry is mirrored and conventional,
  // and its 32 MiB hold the image at 256 and 272 MiB. The third is mirrored but of another type,
  // so it offers no slot.
  std::vector<descriptor> map = {
      {7, 0, 16 * MiB, 0, 48 * MiB / 4096, 0xF},
      {7, 0, 256 * MiB, 0, 32 * MiB / 4096, 0x1000F},
      {4, 0, 128 * MiB, 0, 64 * MiB / 4096, 0x1000F},  // not conventional
  };
  std::memcpy(&block->efi_handoff.loader_signature, "EL32", 4);
  block->efi_handoff.memory_map = host_address(map.data());
  block->efi_handoff.memory_map_size = static_cast<u32>(map.size() * sizeof(descriptor));
  block->efi_handoff.descriptor_size = sizeof(descriptor);
  e820(0, 512 * MiB);  // not walked with an EFI hand-off
  std::set<u32> seen;
  for (u64 seed = 0; seed < 64; ++seed) {
    testing::reset_placement();
    randomness(seed * 0x9E3779B97F4A7C15ull);
    seen.insert(run(16 * MiB, 16 * MiB).output);
  }
  EXPECT_EQ(seen, (std::set<u32>{256 * MiB, 272 * MiB}));

  // A mirrored descriptor of any type makes only mirrored conventional memory
  // count; with none left, nothing is placed.
  map[1].attribute = 0xF;
  testing::reset_placement();
  EXPECT_EQ(run(16 * MiB, 16 * MiB).virtual_address, 0u);

  map[2].attribute = 0xF;  // nothing mirrored: every conventional range counts
  seen.clear();
  for (u64 seed = 0; seed < 64; ++seed) {
    testing::reset_placement();
    randomness(seed * 0x9E3779B97F4A7C15ull);
    seen.insert(run(16 * MiB, 16 * MiB).output);
  }
  // With no mirrored entry left, the first range adds its three slots at 16, 32 and 48 MiB. The
  // range of type 4 still adds none.
  EXPECT_EQ(seen, (std::set<u32>{16 * MiB, 32 * MiB, 48 * MiB, 256 * MiB, 272 * MiB}));
}

TEST_F(Placement, EfiHandOffWalksOnlyTheEfiMap) {
  std::memcpy(&block->efi_handoff.loader_signature, "EL64", 4);
  u8 empty[40] = {};
  block->efi_handoff.memory_map = host_address(empty);
  // An empty map with a valid stride is still the map to use. The e820 table below has plenty of
  // room, so falling back to it would place the kernel and fail the test.
  block->efi_handoff.memory_map_size = 0;
  block->efi_handoff.descriptor_size = 40;
  e820(0, 512 * MiB);
  placement p = run();
  EXPECT_EQ(p.virtual_address, 0u);
  EXPECT_EQ(warnings(), invalid + framed(no_region));
}

TEST_F(Placement, EfiMapAboveFourGigabytesFallsBackToE820) {
  std::memcpy(&block->efi_handoff.loader_signature, "EL32", 4);
  // A nonzero high half puts the map out of reach of 32-bit code, whatever the low half says.
  block->efi_handoff.memory_map_high = 1;
  block->efi_handoff.descriptor_size = 40;
  e820(128 * MiB, 32 * MiB);
  placement p = run(16 * MiB, 16 * MiB);
  EXPECT_TRUE(p.output == 128 * MiB || p.output == 144 * MiB) << p.output;
  EXPECT_EQ(warnings(),
            "\r\n\r\nEFI memmap is above 4GB, can't be handled now on x86_32. EFI should be disabled.\r\n\r\n\r\n");
}

// Walked with a shorter stride, the one descriptor would offer 256 MiB, and
// the records overlapping it would be read from its bytes and past the map.
TEST_F(Placement, EfiMapWithAStrideShorterThanADescriptorFallsBackToE820) {
  std::vector<descriptor> map = {{7, 0, 256 * MiB, 0, 32 * MiB / 4096, 0}};
  for (u32 stride : {0u, 1u, 20u, 39u}) {
    SCOPED_TRACE(stride);
    testing::reset_placement();
    // Clears the block, so that the e820 table holds a single entry in each round instead of
    // growing.
    use_block(&own_block);
    std::memcpy(&block->efi_handoff.loader_signature, "EL32", 4);
    block->efi_handoff.memory_map = host_address(map.data());
    block->efi_handoff.memory_map_size = sizeof(descriptor);
    block->efi_handoff.descriptor_size = stride;
    e820(128 * MiB, 16 * MiB);
    // The e820 range has room for exactly one slot, so the result does not depend on the draw, and
    // 256 MiB would betray a walk of the EFI map.
    EXPECT_EQ(run(16 * MiB, 16 * MiB).output, 128 * MiB);
  }
  EXPECT_EQ(warnings(), "");
}

TEST_F(Placement, SetupDataNodeSplitsARange) {
  // With its 16-byte header the node covers 116 bytes from 48 MiB. The slot at 32 MiB ends exactly
  // there and stays; the next aligned start after the node is 64 MiB.
  add_node(48 * MiB, 100);
  head(48 * MiB);
  memory_limit = 512 * MiB;
  scan_region({16 * MiB, 96 * MiB}, 16 * MiB, 16 * MiB);
  ASSERT_EQ(slot_area_count, 2u);
  EXPECT_EQ(slot_areas[0].base, 16u * MiB);
  EXPECT_EQ(slot_areas[0].count, 2u);  // 16 and 32 MiB
  EXPECT_EQ(slot_areas[1].base, 64u * MiB);
  EXPECT_EQ(slot_areas[1].count, 3u);  // 64, 80 and 96 MiB
  EXPECT_EQ(slot_total, 5u);
}

TEST_F(Placement, IndirectNodeAvoidsTheRangeItNames) {
  testing::PlacementTest::node& n = add_node(300 * MiB, 24, setup_data_indirect);
  indirect(n, 3, 40 * MiB, 8 * MiB);
  // The node itself lies outside the scanned range, so the gap can come only from the range it
  // names.
  head(300 * MiB);
  memory_limit = 512 * MiB;
  scan_region({16 * MiB, 64 * MiB}, 16 * MiB, 16 * MiB);
  ASSERT_EQ(slot_area_count, 2u);
  EXPECT_EQ(slot_areas[0].base, 16u * MiB);
  EXPECT_EQ(slot_areas[0].count, 1u);  // 16 MiB; 32 MiB would reach into 40 MiB
  // The named range ends at 48 MiB, which is itself aligned, so the slot there is kept; the next
  // one at 64 MiB ends with the region at 80 MiB.
  EXPECT_EQ(slot_areas[1].base, 48u * MiB);
  EXPECT_EQ(slot_areas[1].count, 2u);

  // An inner type that is itself indirect names nothing.
  testing::reset_placement();
  memory_limit = 512 * MiB;
  indirect(n, setup_data_indirect, 40 * MiB, 8 * MiB);
  scan_region({16 * MiB, 64 * MiB}, 16 * MiB, 16 * MiB);
  ASSERT_EQ(slot_area_count, 1u);
  EXPECT_EQ(slot_areas[0].count, 4u);
}

// Bytes after a node too short for the indirect record are not its own: they
// name no range, while the node itself is still avoided.
TEST_F(Placement, IndirectNodeTooShortForItsRecordNamesNoRange) {
  struct short_case {
    const char* name;
    u32 len;
    u32 beyond;  // mapped bytes after the node, where a stale record lies
  };
  const short_case cases[] = {{"len 0, a record after it", 0, 24},
                              {"len 23, the record's last byte after it", 23, 1},
                              {"len 0, nothing mapped after it", 0, 0}};
  for (const short_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case a new machine. The framework calls both SetUp and TearDown once more around
    // the loop, which is harmless because the first only resets state and the second finds its
    // lists empty.
    SetUp();
    testing::PlacementTest::node& n = add_node(72 * MiB, c.len, setup_data_indirect, c.beyond);
    // The last case has room for the header alone, so writing a record would fail the size check
    // in indirect().
    if (c.beyond != 0) indirect(n, 3, 40 * MiB, 8 * MiB);
    head(72 * MiB);
    memory_limit = 512 * MiB;
    scan_region({16 * MiB, 64 * MiB}, 16 * MiB, 16 * MiB);
    EXPECT_EQ(slot_area_count, 1u);
    EXPECT_EQ(slot_areas[0].base, 16u * MiB);
    EXPECT_EQ(slot_areas[0].count, 3u);  // 16, 32 and 48 MiB; 64 MiB would reach the node
    TearDown();
  }
}

// Past a link above 4 GiB the rest of the list is unknown, so no slot is known
// to be clear of it: randomisation is given up and the output stays.
TEST_F(Placement, SetupDataListReachingAbove4GiBKeepsTheOutput) {
  struct reach_case {
    const char* name;
    u64 head;
    u64 next;  // of the node at 48 MiB
  };
  // The low half of 0x103000000 is 0x03000000, or 48 MiB, where the node lies; a link cut to 32
  // bits would look valid. The low half of 0x100000000 is 0, which would look like the end of the
  // list.
  const reach_case cases[] = {
      {"head whose low half is a node", 0x1'0300'0000, 0},
      {"head whose low half is 0", 0x1'0000'0000, 0},
      {"a later link", 48 * MiB, 0x1'0300'0000},
  };
  for (const reach_case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The port log belongs to the fixture object and SetUp does not clear it, so the warning of
    // the previous case would still be in it.
    ports.writes.clear();
    e820(0, 512 * MiB);
    link(add_node(48 * MiB, 100), c.next);
    head(c.head);
    placement p = run(16 * MiB);
    EXPECT_EQ(p.output, 16 * MiB);
    EXPECT_EQ(p.virtual_address, 0u);
    EXPECT_NE(block->protocol_header.load_flags & load_flag_random_placement, 0);
    EXPECT_EQ(warnings(), framed("Physical KASLR disabled: setup_data list reaches above 4GB."));
    TearDown();
  }
}

// A list that loops back must neither hang the walk nor hide a node.
TEST_F(Placement, LoopingSetupDataListEnds) {
  struct loop_case {
    const char* name;
    std::vector<u32> chain;  // node addresses in MiB, in list order
    u32 back_to;             // index the last node links to
  };
  // Covers a node that links to itself, a loop through the whole list, and loops entered after a
  // tail. In the third case 300 links back to 100, so 40 is met just once and must still be
  // avoided.
  const loop_case cases[] = {{"self", {40}, 0}, {"two", {40, 100}, 0}, {"tail into loop", {40, 100, 200, 300}, 1},
                             {"long loop", {20, 40, 60, 100, 140, 200, 260, 300, 380}, 2}};
  for (const loop_case& c : cases) {
    SetUp();
    for (u32 mb : c.chain) add_node(mb * MiB, 8);
    for (size_t i = 0; i < c.chain.size(); ++i) {
      u32 next = i + 1 < c.chain.size() ? c.chain[i + 1] : c.chain[c.back_to];
      // TearDown empties nodes, so index i here is also the position in this case's chain.
      link(*nodes[i], next * MiB);
    }
    head(c.chain[0] * MiB);
    memory_limit = 512 * MiB;
    scan_region({0, 512 * MiB}, 16 * MiB, 16 * MiB);
    for (u32 i = 0; i < slot_area_count; ++i) {
      for (u32 mb : c.chain) {
        u64 lo = slot_areas[i].base;
        // The end of the image in the last slot of the area: base 16 MiB with 2 slots gives 16 +
        // 16 + 16 = 48 MiB. The 24 added below is the node's header and its 8 bytes of data.
        u64 hi = lo + (slot_areas[i].count - 1) * (16ull * MiB) + 16 * MiB;
        EXPECT_FALSE(mb * u64{MiB} < hi && mb * u64{MiB} + 24 > lo) << c.name << ": node at " << mb << " MiB";
      }
    }
    // Without a slot area the overlap checks above would pass without having checked anything.
    EXPECT_GT(slot_area_count, 0u) << c.name;
    TearDown();
  }
}

TEST_F(Placement, RangeEndingAtBasePlusImageSizeGivesOneSlot) {
  memory_limit = 512 * MiB;
  scan_region({32 * MiB, 16 * MiB}, 16 * MiB, 16 * MiB);
  ASSERT_EQ(slot_area_count, 1u);
  EXPECT_EQ(slot_areas[0].count, 1u);
  // One byte short of the image size adds no area, so the count stays at the one found before.
  scan_region({64 * MiB, 16 * MiB - 1}, 16 * MiB, 16 * MiB);
  EXPECT_EQ(slot_area_count, 1u);
}

TEST_F(Placement, WalkStopsAfterAHundredSlotAreas) {
  // The table repeats one range, and each copy becomes an area with one slot at 16 MiB. The walk
  // stops at 100 areas, so the entry at 256 MiB is not reached and cannot be drawn.
  for (u32 i = 0; i < 110; ++i) e820(16 * MiB, 16 * MiB);
  e820(256 * MiB, 64 * MiB);
  for (u64 seed = 0; seed < 16; ++seed) {
    testing::reset_placement();
    randomness(seed * 0x9E3779B97F4A7C15ull);
    EXPECT_EQ(run(16 * MiB, 16 * MiB).output, 16 * MiB);
    EXPECT_EQ(slot_area_count, 100u);
    EXPECT_EQ(slot_total, 100u);
  }
  // Adding directly to a full list must also be refused, as it would otherwise write past the
  // array.
  add_slot_area({256 * MiB, 64 * MiB}, 16 * MiB);
  EXPECT_EQ(slot_area_count, 100u);
}

TEST_F(Placement, RangesBeyondTheLimitOrWrappingAreClipped) {
  memory_limit = 512 * MiB;
  // The end wraps past 2^64 to just below 592 MiB. A check of the end alone would take this for
  // low memory.
  scan_region({~u64{0} - 8 * MiB, 600 * MiB}, 16 * MiB, 16 * MiB);
  scan_region({4096ull * MiB, 64 * MiB}, 16 * MiB, 16 * MiB);
  EXPECT_EQ(slot_area_count, 0u);
  // Here the sum wraps to just below its own start. The range must be cut at the 512 MiB limit
  // instead of being dropped as empty.
  scan_region({480 * MiB, ~u64{0}}, 16 * MiB, 16 * MiB);
  ASSERT_EQ(slot_area_count, 1u);
  EXPECT_EQ(slot_areas[0].count, 2u);  // 480 and 496 MiB
}

TEST_F(Placement, NoHeapForTheCopyHalts) {
  cmdline("mem=128M some more words on the line");
  e820(0, 512 * MiB);
  // Leaves 16 bytes of heap, less than the line needs. The halt reaches the test as a thrown
  // halted, after the message has gone out on the port.
  heap_end = heap_start + 16;
  EXPECT_THROW(run(), halted);
  EXPECT_EQ(warnings(), "\r\n\r\nFailed to allocate space for tmp_cmdline\r\n\r\n -- System halted");
}

}  // namespace
}  // namespace boot
