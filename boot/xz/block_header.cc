#include "container.h"
#include "crc32.h"

namespace boot::xz {
namespace {

constexpr u8 flag_filter_count = 0x03;
constexpr u8 flag_reserved = 0x3C;
constexpr u8 flag_compressed_size = 0x40;
constexpr u8 flag_uncompressed_size = 0x80;
constexpr u8 dictionary_limit = 40;

// The header's CRC holds, so a field that does not parse is corrupt, not cut.
result read_field(const u8*& p, const u8* end, u64& value) {
  return read_vli(p, end, value) == vli_status::ok ? ok : data_error;
}

}  // namespace

result read_block_header(const u8*& in, const u8* in_end, block_header& h) {
  const u8* start = in;
  h.size = (size_t{*start} + 1) * 4;
  if (static_cast<size_t>(in_end - start) < h.size) return buf_error;
  const u8* end = start + h.size - 4;
  if (crc32(start, h.size - 4) != load_le32(end)) return data_error;

  const u8 flags = start[1];
  if (flags & flag_reserved) return options_error;
  const u8* p = start + 2;
  h.has_compressed_size = flags & flag_compressed_size;
  h.has_uncompressed_size = flags & flag_uncompressed_size;
  if (h.has_compressed_size) {
    if (read_field(p, end, h.compressed_size) != ok || h.compressed_size == 0) return data_error;
  }
  if (h.has_uncompressed_size) {
    if (read_field(p, end, h.uncompressed_size) != ok) return data_error;
  }

  // The chain is x86 then LZMA2, or LZMA2 alone.
  const u32 filters = (flags & flag_filter_count) + 1u;
  if (filters > 2) return options_error;
  h.has_x86 = false;
  h.x86_start = 0;
  for (u32 i = 0; i < filters; ++i) {
    u64 id, props_size;
    if (read_field(p, end, id) != ok || read_field(p, end, props_size) != ok) return data_error;
    if (props_size > static_cast<size_t>(end - p)) return data_error;
    const bool last = i + 1 == filters;
    if (!last && id == filter_x86) {
      if (props_size == 4) {
        h.x86_start = load_le32(p);
      } else if (props_size != 0) {
        return options_error;
      }
      h.has_x86 = true;
    } else if (last && id == filter_lzma2) {
      // The dictionary size does not matter here: the output is the
      // dictionary.
      if (props_size != 1 || p[0] > dictionary_limit) return options_error;
    } else {
      return options_error;
    }
    p += props_size;
  }
  while (p != end) {
    if (*p++ != 0) return options_error;
  }
  in = start + h.size;
  return ok;
}

}  // namespace boot::xz
