// The scenario a boot test hands the loader as its second module: where to
// load the image's 32-bit part, where the boot parameter block goes, how to
// start the block, and memory chunks written last (the block's own fields,
// the command line, setup_data nodes, firmware tables). boot_test.py writes it.
#pragma once

#include <boot/fourcc.h>
#include <boot/types.h>

namespace test_loader {

using boot::u32;

inline constexpr u32 scenario_magic = boot::fourcc("TLSC");

// flags
inline constexpr u32 copy_protocol_header = 1u << 0;  // the image's header bytes into a cleared block
inline constexpr u32 copy_first_sector = 1u << 1;     // the image's bytes up to the header's end, uncleared block
inline constexpr u32 machine_memory_map = 1u << 2;    // e820_table from the multiboot memory map
inline constexpr u32 damage_payload = 1u << 3;        // spoil bytes in the middle of the payload

struct scenario_header {
  u32 magic;
  u32 load_address;
  u32 block_address;
  u32 flags;
};
static_assert(sizeof(scenario_header) == 16);

// Followed by `length` bytes and fill to a multiple of 4; a chunk of length
// 0 ends the list.
struct scenario_chunk {
  u32 address;
  u32 length;
};
static_assert(sizeof(scenario_chunk) == 8);

}  // namespace test_loader
