// Randomness from the firmware: the placement seed and the seed table handed
// to the kernel proper.
#pragma once

#include <boot/efi/status.h>
#include <boot/efi/types.h>

namespace boot {

inline constexpr EFI_GUID RANDOM_SEED_TABLE_GUID = {
    0x1ce1e5bc, 0x7ceb, 0x42f2, {0x81, 0xe5, 0x8a, 0xad, 0xf1, 0x80, 0xf5, 0x7b}};

inline constexpr u32 random_seed_fresh_bytes = 32;
// A loader's table is carried over only up to this many seed bytes.
inline constexpr u32 random_seed_carry_limit = 512;

// The table's fixed part; the carried bytes of an earlier table follow.
struct random_seed_table {
  u32 size;  // seed bytes that follow
  u8 fresh[random_seed_fresh_bytes];
};
static_assert(sizeof(random_seed_table) == 36);
static_assert(offsetof(random_seed_table, fresh) == 4);

// GetRNG with the default algorithm into buffer; the status of LocateProtocol
// when there is no protocol, else that of GetRNG.
[[nodiscard]] EFI_STATUS read_firmware_random(u32 size, void* buffer);

// Installs a new seed table of 32 fresh bytes followed by those of a loader's
// table, whose bytes are then wiped and which is freed. On failure any
// earlier table stays installed. Returns the status of the failing step.
EFI_STATUS publish_random_seed();

}  // namespace boot
