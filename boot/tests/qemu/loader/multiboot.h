// The multiboot (version 1) records the test loader reads, as the public
// format defines them: the information block, module entries and memory-map
// entries.
#pragma once

#include <boot/types.h>

namespace test_loader {

using boot::u32;
using boot::u64;

inline constexpr u32 multiboot_header_magic = 0x1BADB002;
inline constexpr u32 multiboot_entry_magic = 0x2BADB002;  // in EAX at entry
inline constexpr u32 multiboot_info_mods = 1u << 3;
inline constexpr u32 multiboot_info_mmap = 1u << 6;

struct multiboot_info {
  u32 flags;
  u32 mem_lower;
  u32 mem_upper;
  u32 boot_device;
  u32 cmdline;
  u32 mods_count;
  u32 mods_addr;
  u32 syms[4];
  u32 mmap_length;
  u32 mmap_addr;
};
static_assert(offsetof(multiboot_info, mods_count) == 20);
static_assert(offsetof(multiboot_info, mods_addr) == 24);
static_assert(offsetof(multiboot_info, mmap_length) == 44);
static_assert(offsetof(multiboot_info, mmap_addr) == 48);

struct multiboot_module {
  u32 start;
  u32 end;
  u32 string;
  u32 reserved;
};
static_assert(sizeof(multiboot_module) == 16);

// `size` counts the bytes after itself; the next entry follows them.
struct __attribute__((packed)) multiboot_mmap_entry {
  u32 size;
  u64 address;
  u64 length;
  u32 type;
};
static_assert(sizeof(multiboot_mmap_entry) == 24);
static_assert(offsetof(multiboot_mmap_entry, address) == 4);
static_assert(offsetof(multiboot_mmap_entry, length) == 12);
static_assert(offsetof(multiboot_mmap_entry, type) == 20);

}  // namespace test_loader
