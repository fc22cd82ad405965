// The kernel proper's randomised placement: an aligned region of conventional
// memory chosen by a 32-bit seed among every position that fits.
#pragma once

#include <boot/efi/memory.h>
#include <boot/efi/status.h>
#include <boot/efi/types.h>

namespace boot {

// Allocates size bytes (whole pages) of memory_type at a multiple of
// alignment (a power of two, at least 4096) within [minimum, maximum]; a
// minimum of 0 means alignment. Slots are counted per conventional,
// non-hot-pluggable descriptor of a private map snapshot; when any
// more-reliable descriptor offers one, only those take part. Seed 0 picks the
// first slot in map order, larger seeds spread evenly up to the last. One
// allocation attempt is made; *address is written only on success. No slot:
// EFI_NOT_FOUND.
[[nodiscard]] EFI_STATUS allocate_random_placement(u32 size, u32 alignment, u32* address, u32 seed,
                                                   EFI_MEMORY_TYPE memory_type, u32 minimum, u32 maximum);

}  // namespace boot
