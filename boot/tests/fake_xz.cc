/*
 * Replaces the XZ decoder with a plain copy steered by the globals that reset() restores. The live
 * count goes up on a successful create and down on destroy, so a leak shows as a nonzero count.
 */
#include "fake_xz.h"

#include <boot/heap.h>

#include <cstring>

namespace boot {

namespace testing::fake_xz {

xz::result result;
bool refuse_create;
int crc_table_builds;
int live_decoders;

void reset() {
  result = xz::stream_end;
  refuse_create = false;
  crc_table_builds = 0;
  live_decoders = 0;
}

}  // namespace testing::fake_xz

namespace xz {

using namespace testing;

// Takes real heap space, as the decoder's state does.
struct decoder {
  u8 state[1024];
};

void crc32_init() { ++fake_xz::crc_table_builds; }

decoder* decoder_create() {
  if (fake_xz::refuse_create) return nullptr;
  auto* d = static_cast<decoder*>(heap_alloc(sizeof(decoder)));
  if (d != nullptr) ++fake_xz::live_decoders;
  return d;
}

result decode(decoder*, buffers* b) {
  if (fake_xz::result != stream_end) return fake_xz::result;
  // Expects in_pos 0 and at least 4 input bytes, as the subtraction is unsigned: 104 bytes in give
  // 100 out.
  size_t stored = b->in_size - 4;
  std::memcpy(b->out + b->out_pos, b->in + b->in_pos, stored);
  b->in_pos += stored;
  b->out_pos += stored;
  return stream_end;
}

void decoder_destroy(decoder* d) {
  --fake_xz::live_decoders;
  heap_free(d);
}

}  // namespace xz
}  // namespace boot
