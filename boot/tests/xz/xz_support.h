// What the decoder's tests share: buffers fenced by inaccessible pages,
// streams made by liblzma and the xz tool, sample data, and a call of our
// decoder that checks it stays inside its buffers.
#pragma once

#include <boot/xz.h>

#include "fenced_buffer.h"

#include <string>

namespace boot::xz::testing {

struct encoding {
  u32 preset = 6;
  bool extreme = false;
  bool x86 = true;
  u32 x86_start = 0;  // written as the filter's property only when nonzero
  int lc = -1, lp = -1, pb = -1;  // -1: the preset's
  u32 dict_size = 0;             // 0: the preset's
  int check = 1;                 // lzma_check
};

// The stream liblzma makes in one buffer call.
bytes liblzma_encode(const bytes& data, const encoding& e);
// The stream `xz` makes with the given options (after --format=xz).
bytes xz_tool_encode(const bytes& data, const std::string& options);
// Raw LZMA2 data (no container) with e's LZMA2 settings.
bytes lzma2_raw_encode(const bytes& data, const encoding& e);
// liblzma's decoding of a whole stream; fails the test when it refuses.
bytes liblzma_decode(const bytes& stream);

// boot_heap set up afresh over its own array, as the decompressor sets it up.
void reset_boot_heap();

// Deterministic sample data.
bytes text_data(size_t size, u32 seed);
bytes machine_code_data(size_t size);  // bytes of this very test program
bytes random_data(size_t size, u32 seed);
bytes run_data(size_t size);           // long runs of a few values
bytes branch_dense_data(size_t size, u32 seed);  // E8/E9 with sign bytes
bytes small_alphabet_data(size_t size, u32 seed);  // compresses to about half

struct outcome {
  result code;
  size_t in_pos;
  size_t out_pos;
  bytes out;  // the whole output area
};

// Decodes stream (placed to end at a fence) into a fenced output area of
// out_size bytes with a fresh decoder from a fresh boot_heap. Fails the test
// when a fence pattern was overwritten.
outcome decode_fenced(const bytes& stream, size_t out_size);
// As above, but with out_size SIZE_MAX over an area of area_size bytes.
outcome decode_unbounded(const bytes& stream, size_t area_size);

// Builds a one-block stream with CRC32 check around raw LZMA2 data. The
// block header gets the flags byte block_flags (filter count - 1 in its low
// bits) and then filter_flags as raw bytes (id, size, properties...).
bytes wrap_block(const bytes& lzma2, const bytes& decoded, const bytes& filter_flags, u8 block_flags = 0);
bytes lzma2_filter_flags(u8 dict_byte = 0x10);

u32 reference_crc32(const u8* p, size_t n);

}  // namespace boot::xz::testing
