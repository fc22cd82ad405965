// The wipe of a block whose writer did not clear it (dirty_marker nonzero):
// every byte outside preserve_list becomes 0, every byte inside keeps its value.
#pragma once

#include <boot/boot_params.h>
#include <boot/types.h>

namespace boot {

struct boot_params_range {
  u32 offset;
  u32 length;
};
static_assert(sizeof(boot_params_range) == 8);

inline constexpr u32 preserve_list_count = 20;
extern const boot_params_range preserve_list[preserve_list_count];

// Builds the result in wipe_buffer, so the ranges may come in any order and
// may touch. Does not look at dirty_marker: deciding to wipe is the caller's.
void wipe_boot_params(boot_params* block, u8 (&wipe_buffer)[boot_params_size]);

}  // namespace boot
