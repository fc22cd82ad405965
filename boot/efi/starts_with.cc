#include <boot/efi/starts_with.h>
#include <boot/string.h>

namespace boot {

bool starts_with(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

}  // namespace boot
