/*
 * Routines for zero-terminated strings. Comparisons go through byte_at, so characters from 0x80 up
 * rank above ASCII whether or not char is signed.
 */
#include <boot/string.h>

namespace boot {

namespace {

inline u8 byte_at(const char* s, size_t i) { return static_cast<u8>(s[i]); }

}  // namespace

int strcmp(const char* s1, const char* s2) {
  size_t i = 0;
  while (byte_at(s1, i) == byte_at(s2, i) && byte_at(s1, i) != 0) ++i;
  return int{byte_at(s1, i)} - int{byte_at(s2, i)};
}

int strncmp(const char* s1, const char* s2, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    u8 a = byte_at(s1, i);
    u8 b = byte_at(s2, i);
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
  return 0;
}

// Reads at most limit bytes, so s needs no terminator within them.
size_t strnlen(const char* s, size_t limit) {
  size_t i = 0;
  while (i < limit && s[i] != 0) ++i;
  return i;
}

size_t strlen(const char* s) {
  size_t i = 0;
  while (s[i] != 0) ++i;
  return i;
}

char* strchr(const char* s, int c) {
  u8 wanted = static_cast<u8>(c);
  for (;; ++s) {
    // Tested before the terminator check, so searching for 0 returns the end of the string.
    if (static_cast<u8>(*s) == wanted) return const_cast<char*>(s);
    if (*s == 0) return nullptr;
  }
}

}  // namespace boot
