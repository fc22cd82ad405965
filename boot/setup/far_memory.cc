/*
 * Reads far words as two bytes, low first, wrapping from offset 0xFFFF to 0.
 */
#include <boot/setup/far_memory.h>

namespace boot {

u16 far_copy_segment;

u16 far_read_word(u16 segment, u16 offset) {
  return static_cast<u16>(far_read_byte(segment, offset) | (far_read_byte(segment, static_cast<u16>(offset + 1)) << 8));
}

}  // namespace boot
