#include "crc32.h"

#include <boot/xz.h>

namespace boot::xz {
namespace {

constexpr u32 polynomial = 0xEDB88320;  // reflected: bit 31 is x^0
constexpr u32 x_to_0 = 1u << 31;
constexpr u32 x_to_8 = 1u << 23;
// Below this a single byte chain is as fast as anything.
constexpr size_t lane_threshold = 256;

u32 update(const u8* p, const u8* end, u32 crc) {
  for (; p != end; ++p) crc = crc32_table[(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

// a * b modulo the polynomial.
u32 multiply(u32 a, u32 b) {
  u32 product = 0;
  for (u32 m = x_to_0; m; m >>= 1) {
    if (a & m) product ^= b;
    b = (b & 1) ? (b >> 1) ^ polynomial : b >> 1;
  }
  return product;
}

// x^(8n) modulo the polynomial: what appending n zero bytes multiplies by.
u32 zero_bytes_operator(size_t n) {
  u32 result = x_to_0;
  for (u32 power = x_to_8; n; n >>= 1, power = multiply(power, power)) {
    if (n & 1) result = multiply(result, power);
  }
  return result;
}

}  // namespace

u32 crc32_table[256];

void crc32_init() {
  for (u32 i = 0; i < 256; ++i) {
    u32 r = i;
    for (int k = 0; k < 8; ++k) r = (r >> 1) ^ (polynomial & (0u - (r & 1)));
    crc32_table[i] = r;
  }
}

// A byte table makes one long chain of dependent loads; four lanes over the
// four quarters run side by side and are joined at the end through
// crc(A B) = crc(A) * x^(8|B|) + crc(B).
u32 crc32(const u8* p, size_t n, u32 crc) {
  if (n < lane_threshold) return ~update(p, p + n, ~crc);
  const size_t quarter = n / 4;
  const u8* a = p;
  const u8* b = p + quarter;
  const u8* c = b + quarter;
  const u8* d = c + quarter;
  u32 ca = ~crc, cb = ~0u, cc = ~0u, cd = ~0u;
  for (const u8* stop = b; a != stop; ++a, ++b, ++c, ++d) {
    ca = crc32_table[(ca ^ *a) & 0xFF] ^ (ca >> 8);
    cb = crc32_table[(cb ^ *b) & 0xFF] ^ (cb >> 8);
    cc = crc32_table[(cc ^ *c) & 0xFF] ^ (cc >> 8);
    cd = crc32_table[(cd ^ *d) & 0xFF] ^ (cd >> 8);
  }
  cd = update(d, p + n, cd);
  const u32 shift = zero_bytes_operator(quarter);
  u32 joined = multiply(shift, ~ca) ^ ~cb;
  joined = multiply(shift, joined) ^ ~cc;
  return multiply(zero_bytes_operator(n - 3 * quarter), joined) ^ ~cd;
}

}  // namespace boot::xz
