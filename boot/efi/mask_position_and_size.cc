#include <boot/efi/pixel_layout.h>

namespace boot {

void mask_position_and_size(u32 mask, u8* position, u8* size) {
  if (mask == 0) {
    *position = 0;
    *size = 0;
    return;
  }
  u32 highest = 31 - static_cast<u32>(__builtin_clz(mask));
  u32 lowest = static_cast<u32>(__builtin_ctz(mask));
  *position = static_cast<u8>(lowest);
  *size = static_cast<u8>(highest + 1 - lowest);
}

}  // namespace boot
