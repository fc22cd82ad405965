// Byte-string and memory routines of the image's 32-bit code and the EFI stub.
//
// Bytes compare as unsigned values. None of them checks its arguments.
#pragma once

#include <boot/types.h>

namespace boot {

// 0 when equal, 1 otherwise: no order, callers only test against 0.
int memcmp(const void* a, const void* b, size_t n);
// s1[i] - s2[i] at the first difference, the terminator taking part as 0.
int strcmp(const char* s1, const char* s2);
// -1, 0 or +1 over at most n bytes.
int strncmp(const char* s1, const char* s2, size_t n);
// Reads no byte at or beyond s + limit.
size_t strnlen(const char* s, size_t limit);
size_t strlen(const char* s);
// haystack itself for an empty needle; null when there is no match.
char* strstr(const char* haystack, const char* needle);
// Searches for the low 8 bits of c; c = 0 finds the terminator.
char* strchr(const char* s, int c);

void* memset(void* dst, int c, size_t n);
// Correct for every overlap.
void* memmove(void* dst, const void* src, size_t n);
// As memmove, but a destination that overlaps above the source is reported
// on the console first (a forward copy there would eat its own source).
void* memcpy(void* dst, const void* src, size_t n);

}  // namespace boot
