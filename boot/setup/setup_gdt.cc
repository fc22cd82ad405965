#include <boot/setup/setup_gdt.h>

namespace boot {

// Null, an unused null, flat 4 GiB code (execute/read) and data (read/write),
// both 32-bit and accessed, and a 104-byte available 32-bit TSS at 0x1000.
alignas(8) u64 setup_gdt[setup_gdt_entries] = {
    0x0000000000000000,
    0x0000000000000000,
    0x00CF9B000000FFFF,
    0x00CF93000000FFFF,
    0x0000890010000067,
};

}  // namespace boot
