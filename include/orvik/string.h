// String and memory routines. The compiler may also call the memory
// routines itself for copies and clears of records.
#pragma once

#include <stddef.h>

#include <orvik/types.h>

extern "C" {
char* strncpy(char* dest, const char* src, size_t count);
void* memcpy(void* destination, const void* source, size_t size);
void* memmove(void* destination, const void* source, size_t size);
void* memset(void* destination, int value, size_t size);
int memcmp(const void* left, const void* right, size_t size);
// Copies at most count - 1 bytes and terminates: the length, or -E2BIG when
// src did not fit.
ssize_t strscpy(char* dest, const char* src, size_t count);
}
