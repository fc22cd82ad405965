// String routines.
#pragma once

#include <stddef.h>

extern "C" char* strncpy(char* dest, const char* src, size_t count);
