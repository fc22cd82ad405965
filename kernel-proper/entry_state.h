// What the head recorded at entry, before it changed anything. The words
// live in initialised data: the head writes them before it clears the
// zero-initialised memory.
#pragma once

#include <boot/boot_params.h>
#include <stdint.h>

extern "C" {
extern uint32_t kp_entry_esi, kp_entry_ebx, kp_entry_eflags, kp_entry_cr0;
extern uint16_t kp_entry_cs, kp_entry_ds, kp_entry_es, kp_entry_fs, kp_entry_gs, kp_entry_ss;

// Where a label runs (found by call/pop) and what its relocated address word
// says; they agree only when every listed word was moved by the same delta.
extern uint32_t kp_physical_here, kp_physical_linked;
extern uint32_t kp_entry_address;  // where the head runs
// The head's physical link address, an absolute symbol: it never moves.
extern const char kp_linked_entry[];
extern uint32_t kp_virtual_here, kp_virtual_linked;

// The copies the head made; the command line is all zeros when there was none.
extern boot::boot_params kp_boot_params;
extern char kp_command_line[2048];
}
