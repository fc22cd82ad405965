#include <orvik/errno.h>
#include <orvik/export.h>
#include <orvik/string.h>

// Copies what fits, always terminated: the length copied, or -E2BIG when the
// source was cut (or there is no room at all).
extern "C" ssize_t strscpy(char* dest, const char* src, size_t count) {
  if (count == 0) return -E2BIG;
  size_t i = 0;
  for (; i + 1 < count && src[i] != '\0'; ++i) dest[i] = src[i];
  dest[i] = '\0';
  return src[i] == '\0' ? static_cast<ssize_t>(i) : -E2BIG;
}
EXPORT_SYMBOL(strscpy);
