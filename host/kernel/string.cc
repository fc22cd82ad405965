// The C library's routines serve the modules as they are.
#include <orvik/export.h>

#include <cstring>

EXPORT_SYMBOL(memcpy);
EXPORT_SYMBOL(memmove);
EXPORT_SYMBOL(memset);
EXPORT_SYMBOL(memcmp);
