// Integer types of the kernel proper's interfaces that the freestanding
// headers do not give.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef int ssize_t;
typedef long long loff_t;
static_assert(sizeof(ssize_t) == sizeof(size_t));
static_assert(sizeof(loff_t) == 8);
