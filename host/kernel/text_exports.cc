// The text routines that modules call, served by the host's C library:
// sscanf returns the number of conversions made, sprintf the length written,
// strncpy pads with NULs and leaves the copy unterminated when it is full.
#include <orvik/export.h>

#include <cstdio>
#include <cstring>

using std::sprintf;
using std::sscanf;
using std::strncpy;

EXPORT_SYMBOL(sscanf);
EXPORT_SYMBOL(sprintf);
EXPORT_SYMBOL(strncpy);
