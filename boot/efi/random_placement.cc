#include <boot/efi/memory_services.h>
#include <boot/efi/random_placement.h>
#include <boot/efi/system_table.h>

namespace boot {

namespace {

struct slot_rule {
  u64 alloc;
  u64 mask;
  u32 shift;
  u64 minimum;
  u64 maximum;
};

u64 align_up(u64 value, u64 mask) { return (value + mask) & ~mask; }

u64 slot_base(const EFI_MEMORY_DESCRIPTOR& d, const slot_rule& rule) {
  return align_up(d.PhysicalStart > rule.minimum ? d.PhysicalStart : rule.minimum, rule.mask);
}

// Aligned positions at which the whole allocation fits inside this
// descriptor and inside [minimum, maximum]. Computed in 64 bits, so regions
// above 4 GiB never alias into the low range.
u32 slot_count(const EFI_MEMORY_DESCRIPTOR& d, const slot_rule& rule) {
  if (d.Type != EfiConventionalMemory || (d.Attribute & EFI_MEMORY_HOT_PLUGGABLE) != 0) return 0;
  if (d.NumberOfPages == 0) return 0;
  u64 end = d.PhysicalStart + d.NumberOfPages * efi_page_size - 1;
  if (end > rule.maximum) end = rule.maximum;
  if (end < rule.alloc) return 0;
  u64 first = slot_base(d, rule);
  u64 last = (end + 1 - rule.alloc) & ~rule.mask;
  if (last < first) return 0;
  return static_cast<u32>(((last - first) >> rule.shift) + 1);
}

}  // namespace

EFI_STATUS allocate_random_placement(u32 size, u32 alignment, u32* address, u32 seed, EFI_MEMORY_TYPE memory_type,
                                     u32 minimum, u32 maximum) {
  memory_map_record* map = nullptr;
  EFI_STATUS status = fetch_memory_map(&map, false);
  if (status != EFI_SUCCESS) return status;

  if (alignment < efi_page_size) alignment = efi_page_size;
  if (minimum == 0) minimum = alignment;
  slot_rule rule{
      .alloc = u64{pages_for(size)} * efi_page_size,
      .mask = alignment - 1,
      .shift = 31 - static_cast<u32>(__builtin_clz(alignment)),
      .minimum = minimum,
      .maximum = maximum,
  };

  // First pass: each descriptor's count is kept in its VirtualStart, which
  // this private snapshot does not need.
  u32 entries = memory_map_entries(map);
  u32 total = 0;
  u32 mirrored = 0;
  for (u32 i = 0; i < entries; ++i) {
    u8* entry = memory_map_entry(map, i);
    EFI_MEMORY_DESCRIPTOR d = read_descriptor(entry);
    u32 count = slot_count(d, rule);
    d.VirtualStart = count;
    write_descriptor(entry, d);
    total += count;
    if ((d.Attribute & EFI_MEMORY_MORE_RELIABLE) != 0) mirrored += count;
  }
  bool mirrored_only = mirrored != 0;
  if (mirrored_only) total = mirrored;

  status = EFI_NOT_FOUND;
  if (total != 0) {
    u32 target = static_cast<u32>((u64{total} * seed) >> 32);
    for (u32 i = 0; i < entries; ++i) {
      EFI_MEMORY_DESCRIPTOR d = read_descriptor(memory_map_entry(map, i));
      if (mirrored_only && (d.Attribute & EFI_MEMORY_MORE_RELIABLE) == 0) continue;
      u32 count = static_cast<u32>(d.VirtualStart);
      if (target >= count) {
        target -= count;
        continue;
      }
      EFI_PHYSICAL_ADDRESS chosen = slot_base(d, rule) + u64{target} * alignment;
      status = boot_services()->AllocatePages(AllocateAddress, memory_type, static_cast<UINTN>(rule.alloc / efi_page_size),
                                              &chosen);
      if (status == EFI_SUCCESS) *address = static_cast<u32>(chosen);
      break;
    }
  }
  boot_services()->FreePool(map);
  return status;
}

}  // namespace boot
