// The C-named routines the compiler may emit calls to in the image (structure
// copies and clears). They forward to the image's own routines, whose loops
// are built with -fno-tree-loop-distribute-patterns so they never call back.
#include <boot/string.h>

extern "C" {

void* memcpy(void* dst, const void* src, size_t n) { return boot::memcpy(dst, src, n); }
void* memmove(void* dst, const void* src, size_t n) { return boot::memmove(dst, src, n); }
void* memset(void* dst, int c, size_t n) { return boot::memset(dst, c, n); }
int memcmp(const void* a, const void* b, size_t n) { return boot::memcmp(a, b, n); }

}
