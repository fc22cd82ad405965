#include "container.h"
#include "crc32.h"

namespace boot::xz {
namespace {

result read_count(const u8*& p, const u8* end, u64& value) {
  switch (read_vli(p, end, value)) {
    case vli_status::ok:
      return ok;
    case vli_status::truncated:
      return buf_error;
    case vli_status::invalid:
      break;
  }
  return data_error;
}

}  // namespace

result read_index(const u8*& in, const u8* in_end, const record_digest& blocks) {
  const u8* start = in;
  const u8* p = start + 1;
  u64 count;
  if (result r = read_count(p, in_end, count); r != ok) return r;
  if (count != blocks.count) return data_error;

  record_digest listed{};
  for (u64 i = 0; i < count; ++i) {
    u64 unpadded, uncompressed;
    if (result r = read_count(p, in_end, unpadded); r != ok) return r;
    if (result r = read_count(p, in_end, uncompressed); r != ok) return r;
    listed.add(unpadded, uncompressed);
  }
  if (!(listed == blocks)) return data_error;

  const size_t padding = padding_to_4(static_cast<u64>(p - start));
  if (static_cast<size_t>(in_end - p) < padding + 4) return buf_error;
  for (size_t i = 0; i < padding; ++i) {
    if (*p++ != 0) return data_error;
  }
  if (crc32(start, static_cast<size_t>(p - start)) != load_le32(p)) return data_error;
  in = p + 4;
  return ok;
}

}  // namespace boot::xz
