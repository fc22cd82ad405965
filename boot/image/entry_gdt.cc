#include <boot/entry_gdt.h>
#include <boot/image_entry.h>

namespace boot {

// First in the initialised data; the entry writes the table's own address
// into the first slot before loading it.
__attribute__((section(".data.entry_gdt"))) entry_gdt_table entry_gdt = {
    .self = {.limit = entry_gdt_limit, .base = 0},
    .unused = 0,
    .null_descriptor = 0,
    .code_descriptor = flat_code_descriptor,
    .data_descriptor = flat_data_descriptor,
};

}  // namespace boot
