// entry_gdt: the 32-bit entry's descriptor table, first in the image's
// initialised data. Its first slot is no descriptor but the table's own
// pseudo-descriptor, whose base the entry patches at run time.
#pragma once

#include <boot/types.h>

namespace boot {

inline constexpr u16 entry_gdt_limit = 0x1F;
inline constexpr u16 entry_code_selector = 0x10;
inline constexpr u16 entry_data_selector = 0x18;
// Base 0, limit 0xFFFFF in 4 KiB units, present, ring 0, 32-bit.
inline constexpr u64 flat_code_descriptor = 0x00CF'9A00'0000'FFFF;  // execute/read
inline constexpr u64 flat_data_descriptor = 0x00CF'9200'0000'FFFF;  // read/write

struct __attribute__((packed)) gdt_pseudo_descriptor {
  u16 limit;
  u32 base;
};
static_assert(sizeof(gdt_pseudo_descriptor) == 6);
static_assert(offsetof(gdt_pseudo_descriptor, base) == 2);

struct __attribute__((packed)) entry_gdt_table {
  gdt_pseudo_descriptor self;
  u16 unused;
  u64 null_descriptor;
  u64 code_descriptor;
  u64 data_descriptor;
};
static_assert(sizeof(entry_gdt_table) == 32);
static_assert(offsetof(entry_gdt_table, self) == 0);
static_assert(offsetof(entry_gdt_table, null_descriptor) == 0x08);
static_assert(offsetof(entry_gdt_table, code_descriptor) == entry_code_selector);
static_assert(offsetof(entry_gdt_table, data_descriptor) == entry_data_selector);

extern entry_gdt_table entry_gdt;

}  // namespace boot
