/*
 * Picks a random physical address for the output image. choose_output_address fills avoid_list
 * with the ranges in use, lets the command line add ranges or lower memory_limit, then scans the
 * firmware's memory map for free stretches. Each stretch becomes a slot area, a base and a count
 * of possible positions, and one position is drawn over all areas together. The avoid list and the
 * limit must be complete before the scan, since the slot areas are never rechecked against them.
 */
#include <boot/arguments.h>
#include <boot/boot_params.h>
#include <boot/cmdline.h>
#include <boot/console.h>
#include <boot/efi/memory.h>
#include <boot/heap.h>
#include <boot/number.h>
#include <boot/phys.h>
#include <boot/placement.h>
#include <boot/random.h>
#include <boot/setup_data.h>
#include <boot/setup_data_walk.h>
#include <boot/string.h>
#include <boot/unaligned.h>

namespace boot {

// Entries 0 to 3 hold the image, initrd, command line and boot parameters; ranges from memory
// options start at first_memmap_entry. An unused {0, 0} entry ends at 0, which is never above a
// start, so it matches nothing.
mem_range avoid_list[avoid_list_entries];
// Exclusive upper bound for the image. Options can only lower it from the default.
u64 memory_limit;
u32 memmap_region_count;
// Set when an option had to be dropped for lack of room. Placement then gives up, because a range
// missing from avoid_list could be hit.
bool memmap_overflow;
slot_area slot_areas[max_slot_areas];
u32 slot_area_count;
// Sum of the counts in slot_areas; add_slot_area keeps the two in step.
u32 slot_total;

namespace {

// Must agree with slot_alignment: add_slot_area counts with this shift, and draw_slot multiplies
// by the alignment.
constexpr u32 slot_shift = 24;
constexpr u64 efi_specific_purpose = 0x40000;

u32 address_of(const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); }

// End of a range, held at the top when start + size would wrap.
u64 range_end(u64 start, u64 size) { return size > ~u64{0} - start ? ~u64{0} : start + size; }

u64 load_u64(const u8* p) { return load_u32(p) | u64{load_u32(p + 4)} << 32; }

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// The caller must have checked that memmap_region_count is below max_memmap_ranges.
void record_range(u64 start, u64 size) {
  avoid_list[first_memmap_entry + memmap_region_count] = {start, size};
  ++memmap_region_count;
}

// One element of a memory option: SIZE, SIZE#START, SIZE$START, SIZE!START,
// SIZE@START (memmap: ignored) or SIZE@START:ATTRIBUTE (efi_fake_mem). Gives
// false when the element ends the list.
bool parse_memmap_element(memmap_kind kind, char* element) {
  if (strncmp(element, "exactmap", 8) == 0) return false;
  if (!is_decimal_digit(*element)) return false;
  char* p;
  u64 size = parse_size(element, &p);
  switch (*p) {
    case '#':
    case '$':
    case '!':
      record_range(parse_size(p + 1, nullptr), size);
      return true;
    case '@': {
      if (kind == memmap_kind::memmap) return true;
      u64 start = parse_size(p + 1, &p);
      u64 attribute;
      // attribute is written only when the parse returns 0, so the order of these tests matters.
      if (*p == ':' && parse_u64_exact(p + 1, 0, &attribute) == 0 && (attribute & efi_specific_purpose)) {
        record_range(start, size);
      }
      return true;
    }
    default:
      // A size alone limits memory; an explicit start, even 0, reserves.
      if (size > 0 && size < memory_limit) memory_limit = size;
      return true;
  }
}

// The "memmap", "efi_fake_mem" and "mem" options of the command line.
void scan_memory_options(u32 line) {
  size_t length = strnlen(phys_ptr<const char>(line), max_placement_cmdline);
  // The options are cut up in a copy because parse_memmap_option overwrites commas with
  // terminators. The extra byte holds the final 0.
  char* copy = static_cast<char*>(heap_alloc(static_cast<s32>(length + 1)));
  if (copy == nullptr) fatal_error("Failed to allocate space for tmp_cmdline");
  memcpy(copy, phys_ptr<const char>(line), length);
  copy[length] = 0;

  for (char* p = skip_white_space(copy); *p != 0;) {
    char* param;
    char* value;
    p = next_argument(p, &param, &value);
    if (value == nullptr && strcmp(param, "--") == 0) break;
    if (strcmp(param, "memmap") == 0) {
      parse_memmap_option(memmap_kind::memmap, value);
    } else if (strcmp(param, "efi_fake_mem") == 0) {
      parse_memmap_option(memmap_kind::efi_fake_mem, value);
    } else if (strcmp(param, "mem") == 0) {
      if (value == nullptr || strcmp(value, "nopentium") == 0) continue;
      u64 size = parse_size(value, nullptr);
      if (size != 0 && size < memory_limit) memory_limit = size;
    }
  }
  heap_free(copy);
}

// Collects the lowest-starting range that overlaps [start, end). Among equal starts the first one
// seen stays.
struct overlap_search {
  u64 start;
  u64 end;
  bool found = false;
  mem_range lowest{};

  void consider(u64 s, u64 n) {
    // Both ranges are half-open, so one that ends exactly at start or begins exactly at end does
    // not count.
    if (s < end && range_end(s, n) > start && (!found || s < lowest.start)) {
      lowest = {s, n};
      found = true;
    }
  }
};

// Hands visit every setup_data node in list order. A list that comes back on
// itself ends once the walk is round the loop, so every distinct node is
// still seen. False when a link leads above 4 GiB, where the walk stops: the
// rest of the list is out of reach.
template <typename Visit>
bool walk_setup_data(Visit visit) {
  u64 link = current_boot_params->protocol_header.setup_data_head;
  setup_data_loop_guard guard(link);
  while (link != 0) {
    // Checked before the link is narrowed to 32 bits and followed.
    if (!setup_data_reachable(link)) return false;
    const setup_data* d = phys_ptr<const setup_data>(static_cast<u32>(link));
    visit(static_cast<u32>(link), *d);
    link = d->next;
    if (guard.comes_round(link)) break;
  }
  return true;
}

// A walk that visits nothing, made only to learn whether the whole list can be followed.
bool setup_data_within_reach() { return walk_setup_data([](u32, const setup_data&) {}); }

// Every setup_data node, and the range an indirect node names when the node
// is long enough to hold its record.
void consider_setup_data(overlap_search& search) {
  walk_setup_data([&search](u32 address, const setup_data& d) {
    // A node takes up its header plus len bytes of data.
    search.consider(address, sizeof(setup_data) + u64{d.len});
    if (d.type == setup_data_indirect && d.len >= sizeof(setup_indirect)) {
      const setup_indirect* inner = reinterpret_cast<const setup_indirect*>(d.data);
      // An indirect record that names a further indirect one is not followed.
      if (inner->type != setup_data_indirect) search.consider(inner->address, inner->size);
    }
  });
}

bool lowest_overlap(u64 start, u64 end, mem_range* overlap) {
  overlap_search search{start, end};
  for (const mem_range& r : avoid_list) search.consider(r.start, r.size);
  consider_setup_data(search);
  *overlap = search.lowest;
  return search.found;
}

// Needs a power-of-two alignment. An aligned value stays as it is, and a value near the top of u64
// wraps.
u64 align_up(u64 value) { return (value + slot_alignment - 1) & ~(slot_alignment - 1); }

bool efi_handoff_present(const efi_handoff& e) {
  return e.loader_signature == efi_loader_signature_32 || e.loader_signature == efi_loader_signature_64;
}

void walk_efi_map(const efi_handoff& e, u32 minimum, u32 image_size) {
  constexpr u32 type = offsetof(EFI_MEMORY_DESCRIPTOR, Type);
  constexpr u32 start = offsetof(EFI_MEMORY_DESCRIPTOR, PhysicalStart);
  constexpr u32 pages = offsetof(EFI_MEMORY_DESCRIPTOR, NumberOfPages);
  constexpr u32 attribute = offsetof(EFI_MEMORY_DESCRIPTOR, Attribute);
  // find_slot_areas has compared descriptor_size with the structure size, so this never divides by
  // zero. The stride may be longer than the structure, which is why descriptors are reached by
  // offset and not by array index.
  u32 count = e.memory_map_size / e.descriptor_size;
  const u8* map = phys_ptr<const u8>(e.memory_map);
  bool mirrored = false;
  for (u32 i = 0; i < count; ++i) {
    // One more-reliable descriptor anywhere is enough to rule out all ordinary memory below, so
    // this pass must finish before regions are scanned.
    if (load_u64(map + i * e.descriptor_size + attribute) & EFI_MEMORY_MORE_RELIABLE) mirrored = true;
  }
  for (u32 i = 0; i < count && slot_area_count < max_slot_areas; ++i) {
    const u8* d = map + i * e.descriptor_size;
    if (load_u32(d + type) != EfiConventionalMemory) continue;
    if (mirrored && !(load_u64(d + attribute) & EFI_MEMORY_MORE_RELIABLE)) continue;
    scan_region({load_u64(d + start), load_u64(d + pages) * efi_page_size}, minimum, image_size);
  }
}

void walk_e820(u32 minimum, u32 image_size) {
  u32 count = current_boot_params->e820_count;
  // The count comes from the boot parameters and is held to the table's size.
  if (count > e820_table_capacity) count = e820_table_capacity;
  for (u32 i = 0; i < count && slot_area_count < max_slot_areas; ++i) {
    const e820_entry& e = current_boot_params->e820_table[i];
    if (e.type == e820_usable) scan_region({e.address, e.size}, minimum, image_size);
  }
}

// Slot areas from the EFI memory map of a hand-off that has one we can
// walk, else from the e820 table. A stride shorter than a descriptor is no
// map: its descriptors would overlap and the last would end past the map.
void find_slot_areas(u32 minimum, u32 image_size) {
  const efi_handoff& e = current_boot_params->efi_handoff;
  if (efi_handoff_present(e)) {
    if (e.memory_map_high != 0) {
      console_warn("EFI memmap is above 4GB, can't be handled now on x86_32. EFI should be disabled.\n");
    } else if (e.descriptor_size >= sizeof(EFI_MEMORY_DESCRIPTOR)) {
      walk_efi_map(e, minimum, image_size);
      // The e820 table is not consulted after a walk of the EFI map, even if that gave no slots.
      return;
    }
  }
  walk_e820(minimum, image_size);
}

// Treats all areas as one numbered row of slots. With counts 3 and 5 and r = 4, the first area is
// passed and r becomes 1, which gives the second slot of the second area. 0 stands for no slot.
u64 draw_slot() {
  if (slot_total == 0) return 0;
  u32 r = boot_random("Physical") % slot_total;
  for (u32 i = 0; i < slot_area_count; ++i) {
    if (r < slot_areas[i].count) return slot_areas[i].base + u64{r} * slot_alignment;
    r -= slot_areas[i].count;
  }
  return 0;
}

}  // namespace

// range.size must be at least image_size, or the subtraction wraps. For 64 MiB and a 20 MiB image,
// 44 MiB >> 24 is 2, plus 1 makes 3 slots, at 0, 16 and 32 MiB into the range.
void add_slot_area(mem_range range, u32 image_size) {
  if (slot_area_count == max_slot_areas) return;
  u32 count = static_cast<u32>(((range.size - image_size) >> slot_shift) + 1);
  slot_areas[slot_area_count++] = {range.start, count};
  slot_total += count;
}

// Cuts one memory region into the stretches between avoided ranges. With 16 MiB alignment, a
// region of 16 to 128 MiB, a 20 MiB image and 60 to 70 MiB avoided, the first pass adds slots at
// 16 and 32 MiB. The scan resumes at 70, rounds up to 80 and adds slots at 80 and 96 MiB.
void scan_region(mem_range range, u32 minimum, u32 image_size) {
  if (range.start >= memory_limit) return;
  u64 start = range.start > minimum ? range.start : minimum;
  u64 end = range_end(range.start, range.size);
  if (end > memory_limit) end = memory_limit;

  while (slot_area_count < max_slot_areas) {
    // Tested before rounding as well, because a start held at the top by range_end would wrap to 0
    // in align_up.
    if (start > end) return;
    start = align_up(start);
    if (start > end) return;
    if (end - start < image_size) return;
    mem_range overlap;
    if (!lowest_overlap(start, end, &overlap)) {
      add_slot_area({start, end - start}, image_size);
      return;
    }
    // Passes over a gap too small for the image, which also keeps add_slot_area's size condition.
    // An overlap that begins below start fails the test too.
    if (overlap.start >= start + image_size) add_slot_area({start, overlap.start - start}, image_size);
    // An overlap ends above start by definition, so each pass moves forward and the loop ends.
    start = range_end(overlap.start, overlap.size);
  }
}

// Works through a comma-separated list, writing a terminator over each comma, so value must be
// writable.
void parse_memmap_option(memmap_kind kind, char* value) {
  if (value == nullptr) return;
  // With the table full, even an option that would only limit memory counts as dropped.
  if (memmap_region_count == max_memmap_ranges) {
    memmap_overflow = true;
    return;
  }
  for (char* element = value; memmap_region_count < max_memmap_ranges;) {
    char* next = strchr(element, ',');
    if (next != nullptr) *next++ = 0;
    // The last element returns here even if it filled the table, so the overflow mark below is
    // reached only when elements remain unread.
    if (!parse_memmap_element(kind, element) || next == nullptr) return;
    element = next;
  }
  memmap_overflow = true;
}

// On success both *output and *virtual_address get the drawn address. On failure *output keeps its
// value and *virtual_address becomes 0, except with "nokaslr", which leaves both alone.
void choose_output_address(u32 input, u32, u32* output, u32 output_size, u32* virtual_address) {
  if (boot_cmdline_flag("nokaslr") > 0) {
    console_warn("KASLR disabled: 'nokaslr' on cmdline.");
    return;
  }
  boot_params* block = current_boot_params;
  block->protocol_header.load_flags |= load_flag_random_placement;

  // Has to come before the options are scanned, since they only replace the limit with something
  // smaller.
  memory_limit = default_memory_limit;
  // Runs from the input to the end of the working area at the default output. For output 16 MiB,
  // working size 48 MiB and input 40 MiB, that is 24 MiB from 40 up to 64.
  avoid_list[0] = {input, u64{*output} + block->protocol_header.working_size - input};
  avoid_list[1] = {block->protocol_header.initrd_address + (u64{block->initrd_address_high} << 32),
                   block->protocol_header.initrd_size + (u64{block->initrd_size_high} << 32)};
  u32 line = boot_cmdline();
  // One more byte than the text, for the terminator.
  if (line != 0) avoid_list[2] = {line, strnlen(phys_ptr<const char>(line), max_placement_cmdline) + u64{1}};
  avoid_list[3] = {address_of(block), boot_params_size};

  if (line != 0) scan_memory_options(line);

  // Past a link the walk cannot follow, any slot might hold a node.
  if (!setup_data_within_reach()) {
    console_warn("Physical KASLR disabled: setup_data list reaches above 4GB.");
    *virtual_address = 0;
    return;
  }

  // The default output address is the floor for the draw, itself capped at the default limit.
  u64 minimum = align_up(*output < default_memory_limit ? *output : default_memory_limit);
  if (memory_limit >= minimum + output_size && !memmap_overflow) {
    find_slot_areas(static_cast<u32>(minimum), output_size);
    u64 candidate = draw_slot();
    // Checks the draw against both bounds, so a 0 from draw_slot fails whenever the minimum is
    // above 0.
    if (candidate >= minimum && candidate + output_size <= memory_limit) {
      if (*output != candidate) *output = static_cast<u32>(candidate);
      *virtual_address = static_cast<u32>(candidate);
      return;
    }
    console_warn("Invalid physical address chosen!\n");
  }
  console_warn("Physical KASLR disabled: no suitable memory region!");
  *virtual_address = 0;
}

}  // namespace boot
