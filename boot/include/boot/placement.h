// Randomised placement of the kernel proper on the legacy road: a random
// 16 MiB-aligned slot below the memory limit (512 MiB, or lower by "mem" and
// "memmap"), in usable memory, clear of everything still in use.
//
// The state lives in zero-initialised globals and is filled by the one call
// of choose_output_address.
#pragma once

#include <boot/types.h>

namespace boot {

struct mem_range {
  u64 start;
  u64 size;
};

struct slot_area {
  u64 base;
  u32 count;  // slots at base, base + 16 MiB, ...
};

inline constexpr u64 slot_alignment = 16 << 20;
inline constexpr u64 default_memory_limit = 512 << 20;
inline constexpr u32 avoid_list_entries = 8;
inline constexpr u32 first_memmap_entry = 4;
inline constexpr u32 max_memmap_ranges = 4;
inline constexpr u32 max_slot_areas = 100;
inline constexpr u32 max_placement_cmdline = 2047;

// Entries: 0 the image and its work area, 1 the initial RAM disk, 2 the
// command line, 3 the block, 4-7 ranges from memory options.
extern mem_range avoid_list[avoid_list_entries];
extern u64 memory_limit;
extern u32 memmap_region_count;
extern bool memmap_overflow;  // memory options named more ranges than fit
extern slot_area slot_areas[max_slot_areas];
extern u32 slot_area_count;
extern u32 slot_total;

enum class memmap_kind { memmap, efi_fake_mem };

// Moves *output to a random slot and sets *virtual_address to it, or on
// failure sets *virtual_address to 0 and keeps *output; with "nokaslr" it
// changes nothing. output_size is what the kernel needs from the output
// address; input_size is not used.
void choose_output_address(u32 input, u32 input_size, u32* output, u32 output_size, u32* virtual_address);

// Splits one usable range into slot areas around the avoided ranges.
void scan_region(mem_range range, u32 minimum, u32 image_size);
void add_slot_area(mem_range range, u32 image_size);
// Reads one "memmap" or "efi_fake_mem" value (changing it) into avoid_list
// entries 4-7 or memory_limit; null does nothing.
void parse_memmap_option(memmap_kind kind, char* value);

}  // namespace boot
