/*
 * Byte-level compare, fill and copy. Both copies first ask whether the destination starts inside
 * the source. If so the bytes move from the last one down, otherwise they go forward in four-byte
 * steps with a bytewise tail. memcpy gives the overlapping case to memmove after a console
 * warning.
 */
#include <boot/console.h>
#include <boot/string.h>
#include <boot/unaligned.h>

namespace boot {

namespace {

// dst above src by less than n: a forward copy would overwrite source bytes
// before reading them.
bool overlaps_above(const void* dst, const void* src, size_t n) {
  uintptr_t d = reinterpret_cast<uintptr_t>(dst);
  uintptr_t s = reinterpret_cast<uintptr_t>(src);
  return d > s && d - s < n;
}

void copy_forward(u8* dst, const u8* src, size_t n) {
  size_t i = 0;
  // Still correct when dst lies below src by less than 4: the whole word is loaded before the
  // store, and the store ends below the next word to be read.
  for (; i + 4 <= n; i += 4) store_u32(dst + i, load_u32(src + i));
  for (; i < n; ++i) dst[i] = src[i];
}

void copy_backward(u8* dst, const u8* src, size_t n) {
  while (n-- > 0) dst[n] = src[n];
}

}  // namespace

int memcmp(const void* a, const void* b, size_t n) {
  const u8* x = static_cast<const u8*>(a);
  const u8* y = static_cast<const u8*>(b);
  for (size_t i = 0; i < n; ++i) {
    // Tells only equal from different; the sign gives no order.
    if (x[i] != y[i]) return 1;
  }
  return 0;
}

void* memset(void* dst, int c, size_t n) {
  u8* d = static_cast<u8*>(dst);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<u8>(c);
  return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
  if (overlaps_above(dst, src, n)) {
    copy_backward(static_cast<u8*>(dst), static_cast<const u8*>(src), n);
  } else {
    copy_forward(static_cast<u8*>(dst), static_cast<const u8*>(src), n);
  }
  return dst;
}

void* memcpy(void* dst, const void* src, size_t n) {
  if (overlaps_above(dst, src, n)) {
    console_warn("Avoiding potentially unsafe overlapping memcpy()!");
    return memmove(dst, src, n);
  }
  copy_forward(static_cast<u8*>(dst), static_cast<const u8*>(src), n);
  return dst;
}

}  // namespace boot
