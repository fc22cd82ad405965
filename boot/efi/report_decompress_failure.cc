#include <boot/efi/console.h>
#include <boot/efi/stub_entry.h>

namespace boot {

void report_decompress_failure(const char* message) { stub_log("\x01" "4WARNING: Decompression failed: %s\n", message); }

}  // namespace boot
