/*
 * Maps the buffer's pages between two inaccessible ones and pushes the buffer against the upper
 * one, so an overrun faults at once. Bytes in front of it on its first page are filled with a
 * pattern that intact() compares later.
 */
#include "fenced_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace boot::xz::testing {
namespace {

constexpr u8 fence_pattern = 0xA5;

size_t page_size() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace

fenced_buffer::fenced_buffer(size_t size) : size_(size) {
  const size_t page = page_size();
  // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192 and the buffer starts 3192
  // bytes in. Size 0 gives no body, and data_ then points at the upper fence.
  const size_t body = (size + page - 1) / page * page;
  map_size_ = body + 2 * page;
  void* m = mmap(nullptr, map_size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::runtime_error("mmap failed");
  map_ = static_cast<u8*>(m);
  if (body && mprotect(map_ + page, body, PROT_READ | PROT_WRITE) != 0) throw std::runtime_error("mprotect failed");
  data_ = map_ + page + body - size;
  std::fill(map_ + page, data_, fence_pattern);
}

fenced_buffer::~fenced_buffer() { munmap(map_, map_size_); }

bool fenced_buffer::intact() const {
  for (const u8* p = map_ + page_size(); p != data_; ++p) {
    if (*p != fence_pattern) return false;
  }
  return true;
}

}  // namespace boot::xz::testing
