// LZMA2: the chunk layer over LZMA (uncompressed chunks, LZMA chunks with
// state, property and dictionary resets) up to its end marker.
#pragma once

#include <boot/types.h>
#include <boot/xz.h>

#include "lzma_decoder.h"

namespace boot::xz {

// Decodes one block's LZMA2 data from in (up to in_end) to out (out_room
// bytes at most). On ok, in stands after the end marker and out after the data.
// buf_error when the input or the output ends inside a chunk.
result lzma2_decode(lzma_state& s, const u8*& in, const u8* in_end, u8*& out, size_t out_room);

}  // namespace boot::xz
