// Apart from the other string routines: it compares through memcmp, which
// the 16-bit stage does not carry.
#include <boot/string.h>

namespace boot {

char* strstr(const char* haystack, const char* needle) {
  if (needle[0] == 0) return const_cast<char*>(haystack);
  size_t m = strlen(needle);
  size_t h = strlen(haystack);
  if (h == 0 || m > h) return nullptr;
  for (size_t pos = 0; pos <= h - m; ++pos) {
    if (memcmp(haystack + pos, needle, m) == 0) return const_cast<char*>(haystack + pos);
  }
  return nullptr;
}

}  // namespace boot
