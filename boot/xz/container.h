// Pieces of the .xz container shared by the stream, block and index parsers.
#pragma once

#include <boot/types.h>
#include <boot/xz.h>

namespace boot::xz {

inline constexpr size_t stream_header_size = 12;
inline constexpr size_t stream_footer_size = 12;
inline constexpr u8 check_none = 0;
inline constexpr u8 check_crc32 = 1;
inline constexpr u8 filter_x86 = 0x04;
inline constexpr u8 filter_lzma2 = 0x21;

inline constexpr size_t padding_to_4(u64 size) { return static_cast<size_t>((0 - size) & 3); }

inline u32 load_le32(const u8* p) {
  return u32{p[0]} | (u32{p[1]} << 8) | (u32{p[2]} << 16) | (u32{p[3]} << 24);
}

enum class vli_status { ok, truncated, invalid };

// A variable-length integer: seven bits a byte, low first, at most nine
// bytes, no superfluous zero byte at the end.
inline vli_status read_vli(const u8*& p, const u8* end, u64& value) {
  value = 0;
  for (u32 i = 0; i < 9; ++i) {
    if (p == end) return vli_status::truncated;
    const u8 byte = *p++;
    value |= u64{byte & 0x7Fu} << (7 * i);
    if (!(byte & 0x80)) return (byte == 0 && i != 0) ? vli_status::invalid : vli_status::ok;
  }
  return vli_status::invalid;
}

// What the blocks said about themselves, in a form the index can be held
// against without keeping every record.
struct record_digest {
  u64 count;
  u64 unpadded_total;
  u64 uncompressed_total;
  u32 crc;

  void add(u64 unpadded, u64 uncompressed);
  bool operator==(const record_digest&) const = default;
};

// Parsed block header: the sizes it states and the chain.
struct block_header {
  size_t size;
  bool has_compressed_size;
  bool has_uncompressed_size;
  u64 compressed_size;
  u64 uncompressed_size;
  bool has_x86;
  u32 x86_start;
};

// in stands at the header's size byte, which is not the index indicator.
// Leaves in after the header on ok.
result read_block_header(const u8*& in, const u8* in_end, block_header& h);

// in stands at the index indicator; leaves in after the index's CRC on ok.
// data_error unless the index matches the digest of the blocks decoded.
result read_index(const u8*& in, const u8* in_end, const record_digest& blocks);

}  // namespace boot::xz
