// setup_data: the list of nodes hanging off setup_data_head of the header
// copy. Nodes lie anywhere in physical memory; the image reaches only the low
// 4 GiB, so a link above that ends its walk.
#pragma once

#include <boot/types.h>

namespace boot {

inline constexpr u32 setup_data_e820_extension = 1;
inline constexpr u32 setup_data_pci_rom = 3;
inline constexpr u32 setup_data_apple_properties = 5;
inline constexpr u32 setup_data_indirect = 0x80000000;

// A node occupies sizeof(setup_data) + len bytes from its address.
struct setup_data {
  u64 next;  // physical address of the next node, 0 = last
  u32 type;
  u32 len;
  u8 data[];
};
static_assert(sizeof(setup_data) == 16);
static_assert(offsetof(setup_data, next) == 0x00);
static_assert(offsetof(setup_data, type) == 0x08);
static_assert(offsetof(setup_data, len) == 0x0C);
static_assert(offsetof(setup_data, data) == 0x10);

// A link the image can follow.
inline bool setup_data_reachable(u64 link) { return (link >> 32) == 0; }

// The data of a node of type setup_data_indirect.
struct setup_indirect {
  u32 type;
  u32 reserved;
  u64 size;
  u64 address;
};
static_assert(sizeof(setup_indirect) == 24);
static_assert(offsetof(setup_indirect, type) == 0x00);
static_assert(offsetof(setup_indirect, reserved) == 0x04);
static_assert(offsetof(setup_indirect, size) == 0x08);
static_assert(offsetof(setup_indirect, address) == 0x10);

}  // namespace boot
