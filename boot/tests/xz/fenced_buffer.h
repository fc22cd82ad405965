// Buffers fenced by inaccessible pages, for code that must stay inside the
// bytes it is given.
#pragma once

#include <boot/types.h>

#include <vector>

namespace boot::xz::testing {

using bytes = std::vector<u8>;

// A buffer with a PROT_NONE page right after its last byte and another before
// the page it starts in; the bytes between that page and the buffer hold a
// pattern that intact() checks. With a page-multiple size both fences touch it.
class fenced_buffer {
 public:
  explicit fenced_buffer(size_t size);
  fenced_buffer(const fenced_buffer&) = delete;
  fenced_buffer& operator=(const fenced_buffer&) = delete;
  ~fenced_buffer();

  u8* data() const { return data_; }
  size_t size() const { return size_; }
  bytes contents() const { return bytes(data_, data_ + size_); }
  bool intact() const;

 private:
  u8* map_ = nullptr;
  size_t map_size_ = 0;
  u8* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace boot::xz::testing
