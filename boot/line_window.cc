/*
 * Reads one byte at a physical base plus index through phys_ptr.
 */
#include <boot/line_window.h>
#include <boot/phys.h>

namespace boot {

u8 line_window_byte(u32 base, u32 index) { return *phys_ptr<const u8>(base + index); }

}  // namespace boot
