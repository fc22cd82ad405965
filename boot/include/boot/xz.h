// XZ decoder for the payload: single-call mode, straight from the input into
// the output buffer, which doubles as the dictionary. Supports the .xz
// container with CRC32 (or no) check and the filter chain x86 BCJ + LZMA2.
#pragma once

#include <boot/types.h>

namespace boot::xz {

// The published result codes; unpack_kernel maps them to its messages.
enum result : int {
  ok = 0,
  stream_end = 1,
  unsupported_check = 2,
  mem_error = 3,
  memlimit_error = 4,
  format_error = 5,
  options_error = 6,
  data_error = 7,
  buf_error = 8,
};

struct buffers {
  const u8* in;
  size_t in_pos;
  size_t in_size;
  u8* out;
  size_t out_pos;
  size_t out_size;  // SIZE_MAX: no bound
};

struct decoder;

// Builds the CRC-32 table in the zero-initialised area. Cheap and
// idempotent; must have run before decode.
void crc32_init();

// State comes from heap_alloc; NULL when the heap cannot hold it, with any
// partial allocation released again.
decoder* decoder_create();

// Decodes one whole stream in one call and stops right after its footer:
// whatever follows is not read. stream_end on success, with in_pos after the
// footer and out_pos after the data; on any other result both stay as they
// were, though the output area may hold partly decoded bytes. Reads nothing
// outside [in, in + in_size) and writes nothing outside
// [out + out_pos, out + out_size), whatever the input.
result decode(decoder* d, buffers* b);

void decoder_destroy(decoder* d);

}  // namespace boot::xz
