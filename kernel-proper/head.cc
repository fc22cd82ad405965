/*
 * Defines the storage that the entry head fills and runs on, and by defining KERNEL_PROPER_HEAD
 * before it includes x86.h makes that header emit the entry assembly here.
 */
#define KERNEL_PROPER_HEAD
#include "x86.h"

#include "entry_state.h"

extern "C" {
#define RECORDED __attribute__((section(".data.entry_state")))
RECORDED uint32_t kp_entry_esi, kp_entry_ebx, kp_entry_eflags, kp_entry_cr0;
RECORDED uint16_t kp_entry_cs, kp_entry_ds, kp_entry_es, kp_entry_fs, kp_entry_gs, kp_entry_ss;
RECORDED uint32_t kp_physical_here, kp_physical_linked, kp_entry_address;
#undef RECORDED
uint32_t kp_virtual_here, kp_virtual_linked;

boot::boot_params kp_boot_params;
char kp_command_line[2048];
// CR3 needs a page-aligned directory; 1024 entries of 4 MiB each cover the whole 32-bit address
// space.
alignas(4096) uint32_t kp_page_directory[1024];
alignas(16) uint8_t kp_stack[8192];
}
