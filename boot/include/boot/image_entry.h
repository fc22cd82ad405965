// What the 32-bit entry's head and tail (assembly) share with C++: the block
// offsets they read, the selector they load and the sizes they rely on. Each
// value is checked against the C++ definitions it stands for.
#pragma once

#define BP_SCRATCH 0x1E4
#define BP_LOAD_ALIGNMENT 0x230
#define BP_WORKING_SIZE 0x260
#define ENTRY_DATA_SELECTOR 0x18
#define LOWEST_OUTPUT 0x1000000
#define DECOMPRESSOR_STACK_SIZE 0x1000
// entry_gdt (namespace boot) as the assembler spells it; a wrong name fails the link.
#define ENTRY_GDT _ZN4boot9entry_gdtE

#if defined(__ASSEMBLER__)
        .hidden image_part_start, image_file_end, image_bss_end, image_memory_end
        .hidden ENTRY_GDT, image_entry_tail, decompressor_main
#else
#include <boot/boot_params.h>
#include <boot/entry_gdt.h>
#include <boot/kernel_link.h>

static_assert(BP_SCRATCH == offsetof(boot::boot_params, scratch));
static_assert(BP_LOAD_ALIGNMENT == boot::protocol_header_offset + offsetof(boot::protocol_header, load_alignment));
static_assert(BP_WORKING_SIZE == boot::protocol_header_offset + offsetof(boot::protocol_header, working_size));
static_assert(ENTRY_DATA_SELECTOR == boot::entry_data_selector);
static_assert(LOWEST_OUTPUT == boot::kernel_physical_start);
#endif
