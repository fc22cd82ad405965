// The command-line window through a segment: base is below 1 MiB and 16-byte
// aligned, so it is the segment base itself.
#include <boot/arch/x86_16.h>
#include <boot/line_window.h>

namespace boot {

u8 line_window_byte(u32 base, u32 index) {
  return x86_16::read_far_byte(static_cast<u16>(base >> 4), static_cast<u16>(index));
}

}  // namespace boot
