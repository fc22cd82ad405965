/*
 * Plays physical memory with a table of windows, each tying an address range to a caller's buffer.
 * The buffers are not owned here and must outlive their mapping.
 */
#include <boot/phys.h>

#include <stdexcept>
#include <vector>

namespace boot {

namespace {

struct window {
  u32 base;
  u32 size;
  u8* buffer;
};

std::vector<window>& windows() {
  static std::vector<window> mapped;
  return mapped;
}

}  // namespace

void* phys_translate(u32 address) {
  for (const window& w : windows()) {
    // The unsigned difference wraps to a large value for an address below the base, so one
    // comparison checks both ends.
    if (address - w.base < w.size) return w.buffer + (address - w.base);
  }
  // An address outside every window is taken as a plain pointer.
  return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}

void phys_map(u32 base, u32 size, void* buffer) {
  for (const window& w : windows()) {
    if (base < w.base + w.size && w.base < base + size) throw std::logic_error("overlapping physical windows");
  }
  windows().push_back({base, size, static_cast<u8*>(buffer)});
}

void phys_unmap(u32 base) {
  std::erase_if(windows(), [base](const window& w) { return w.base == base; });
}

}  // namespace boot
