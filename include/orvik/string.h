// String and memory routines. The compiler may also call the memory
// routines itself for copies and clears of records.
#pragma once

#include <stddef.h>

extern "C" {
char* strncpy(char* dest, const char* src, size_t count);
void* memcpy(void* destination, const void* source, size_t size);
void* memmove(void* destination, const void* source, size_t size);
void* memset(void* destination, int value, size_t size);
int memcmp(const void* left, const void* right, size_t size);
}
