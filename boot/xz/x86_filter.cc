#include "x86_filter.h"

#include <boot/unaligned.h>

namespace boot::xz {
namespace {

// Which recent-E8/E9 patterns still allow a conversion, and which byte of
// the converted word the pattern says to test again.
constexpr bool mask_allows[8] = {true, true, true, false, true, false, false, false};
constexpr u8 mask_to_byte[8] = {0, 1, 2, 2, 3, 3, 3, 3};

inline bool is_sign_byte(u32 b) { return b == 0x00 || b == 0xFF; }

}  // namespace

void x86_decode(u8* buf, size_t size, u32 start) {
  if (size < 5) return;
  u32 prev_mask = 0;
  size_t prev_pos = 0;
  bool seen = false;
  const size_t limit = size - 5;
  size_t i = 0;
  while (i <= limit) {
    // Only E8 and E9 change the state, so runs of other bytes go four at a
    // time: a zero byte in (w & FE..) ^ E8.. marks an E8 or E9.
    if (i + 3 <= limit) {
      const u32 t = (load_u32(buf + i) & 0xFEFEFEFE) ^ 0xE8E8E8E8;
      if (!((t - 0x01010101) & ~t & 0x80808080)) {
        i += 4;
        continue;
      }
    }
    u8 op = buf[i];
    if ((op & 0xFE) != 0xE8) {
      ++i;
      continue;
    }
    size_t gap = seen ? i - prev_pos : 6;
    seen = true;
    prev_pos = i;
    if (gap > 5) {
      prev_mask = 0;
    } else {
      for (size_t k = 0; k < gap; ++k) prev_mask = (prev_mask & 0x77) << 1;
    }
    u8 top = buf[i + 4];
    if (is_sign_byte(top) && mask_allows[(prev_mask >> 1) & 7] && (prev_mask >> 1) < 0x10) {
      u32 src = load_u32(buf + i + 1);
      u32 dest;
      for (;;) {
        dest = src - (start + static_cast<u32>(i) + 5);
        if (prev_mask == 0) break;
        u32 shift = 24 - 8u * mask_to_byte[prev_mask >> 1];
        if (!is_sign_byte((dest >> shift) & 0xFF)) break;
        src = dest ^ ((1u << shift << 8) - 1);
      }
      dest &= 0x01FFFFFF;
      dest |= 0u - (dest & 0x01000000);
      store_u32(buf + i + 1, dest);
      i += 5;
      prev_mask = 0;
    } else {
      ++i;
      prev_mask |= 1;
      if (is_sign_byte(top)) prev_mask |= 0x10;
    }
  }
}

}  // namespace boot::xz
