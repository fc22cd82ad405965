/*
 * Folds each block's two sizes into a count, two totals and a chained CRC32, so size lists compare
 * without being stored.
 */
#include "container.h"
#include "crc32.h"

namespace boot::xz {

void record_digest::add(u64 unpadded, u64 uncompressed) {
  ++count;
  unpadded_total += unpadded;
  uncompressed_total += uncompressed;
  u8 bytes[16];
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<u8>(unpadded >> (8 * i));
    bytes[8 + i] = static_cast<u8>(uncompressed >> (8 * i));
  }
  crc = crc32(bytes, sizeof bytes, crc);
}

}  // namespace boot::xz
