/*
 * Decodes one XZ stream from memory to memory: stream header, blocks up to the zero byte that
 * opens the index, index, footer. The read and write pointers pass by reference through these
 * steps, which move them past what they took. The block sizes gather in a digest that the index
 * reader gets. decode writes the buffer positions back only on success, so a failed call leaves
 * them where they were.
 */
#include "container.h"
#include "crc32.h"
#include "decoder.h"
#include "lzma2_decoder.h"
#include "x86_filter.h"

namespace boot::xz {
namespace {

constexpr u8 header_magic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr u8 footer_magic[2] = {'Y', 'Z'};

size_t space(const u8* p, const u8* end) { return static_cast<size_t>(end - p); }

result read_stream_header(const u8*& in, const u8* in_end, u8& check) {
  const size_t have = space(in, in_end);
  // The magic is compared as far as input goes before the length is tested: a wrong third byte
  // gives format_error even in a three-byte input, while a correct but short start gives
  // buf_error.
  for (size_t i = 0; i < sizeof header_magic && i < have; ++i) {
    if (in[i] != header_magic[i]) return format_error;
  }
  if (have < stream_header_size) return buf_error;
  const u8* flags = in + sizeof header_magic;
  if (crc32(flags, 2) != load_le32(flags + 2)) return data_error;
  if (flags[0] != 0 || (flags[1] & 0xF0)) return options_error;
  check = flags[1];
  if (check != check_none && check != check_crc32) return unsupported_check;
  in += stream_header_size;
  return ok;
}

result read_stream_footer(const u8*& in, const u8* in_end, u8 check, size_t index_size) {
  if (space(in, in_end) < stream_footer_size) return buf_error;
  const u8* f = in;
  if (f[10] != footer_magic[0] || f[11] != footer_magic[1]) return data_error;
  if (crc32(f + 4, 6) != load_le32(f)) return data_error;
  // The field holds the index size in units of four bytes, less one: a stored 1 means 8 bytes. The
  // widening to u64 keeps the largest value from wrapping.
  const u64 backward_size = (u64{load_le32(f + 4)} + 1) * 4;
  if (backward_size != index_size || f[8] != 0 || f[9] != check) return data_error;
  in += stream_footer_size;
  return ok;
}

// One block: header, LZMA2 data, x86 pass, padding, check.
result read_block(decoder& d, const u8* stream, const u8*& in, const u8* in_end, u8*& out, size_t out_room,
                  u8 check, record_digest& digest) {
  block_header h;
  if (result r = read_block_header(in, in_end, h); r != ok) return r;

  const u8* const data_start = in;
  u8* const block_out = out;
  if (result r = lzma2_decode(d.lzma, in, in_end, out, out_room); r != ok) return r;
  const u64 compressed = static_cast<u64>(in - data_start);
  const u64 uncompressed = static_cast<u64>(out - block_out);
  if ((h.has_compressed_size && h.compressed_size != compressed) ||
      (h.has_uncompressed_size && h.uncompressed_size != uncompressed)) {
    return data_error;
  }
  // The x86 pass runs only now: LZMA2 matches read the unconverted bytes.
  if (h.has_x86) x86_decode(block_out, static_cast<size_t>(uncompressed), h.x86_start);

  // Alignment counts from the start of the stream, not from the buffer's address.
  const size_t padding = padding_to_4(static_cast<u64>(in - stream));
  const size_t check_size = check == check_crc32 ? 4 : 0;
  if (space(in, in_end) < padding + check_size) return buf_error;
  for (size_t i = 0; i < padding; ++i) {
    if (*in++ != 0) return data_error;
  }
  if (check == check_crc32) {
    if (crc32(block_out, static_cast<size_t>(uncompressed)) != load_le32(in)) return data_error;
    in += check_size;
  }
  // The padding stays out of the recorded size, although it was read.
  digest.add(h.size + compressed + check_size, uncompressed);
  return ok;
}

result decode_stream(decoder& d, const u8*& in, const u8* in_end, u8*& out, size_t out_room) {
  const u8* const stream = in;
  const u8* const stream_out = out;
  u8 check;
  if (result r = read_stream_header(in, in_end, check); r != ok) return r;

  record_digest blocks{};
  for (;;) {
    if (in == in_end) return buf_error;
    // A zero where a block header would begin opens the index; the byte is left for read_index to
    // consume.
    if (*in == 0) break;
    // The room covers the whole stream, so what earlier blocks wrote comes off it.
    const size_t room = out_room - static_cast<size_t>(out - stream_out);
    if (result r = read_block(d, stream, in, in_end, out, room, check, blocks); r != ok) return r;
  }
  const u8* const index = in;
  if (result r = read_index(in, in_end, blocks); r != ok) return r;
  return read_stream_footer(in, in_end, check, static_cast<size_t>(in - index));
}

}  // namespace

result decode(decoder* d, buffers* b) {
  if (b->in_pos > b->in_size || b->out_pos > b->out_size) return buf_error;
  const u8* in = b->in + b->in_pos;
  const u8* in_end = b->in + b->in_size;
  u8* out = b->out + b->out_pos;
  // An unbounded output ends where the address space does. The room stays a
  // count: a pointer to that end would lie outside every object.
  const size_t out_room = b->out_size - b->out_pos;
  const size_t address_room = static_cast<size_t>(UINTPTR_MAX - reinterpret_cast<uintptr_t>(out));

  const u8* const in_start = in;
  u8* const out_start = out;
  const result r = decode_stream(*d, in, in_end, out, out_room < address_room ? out_room : address_room);
  if (r != ok) return r;
  b->in_pos += static_cast<size_t>(in - in_start);
  b->out_pos += static_cast<size_t>(out - out_start);
  return stream_end;
}

}  // namespace boot::xz
