// The end of the 16-bit stage: quiet the machine, open the A20 gate, load the
// stage's descriptor tables and jump in 32-bit protected mode to the 32-bit
// entry with the linear address of setup_boot_params in ESI.
#pragma once

#include <boot/types.h>

namespace boot {

// Calls the loader's hook (or masks interrupts and NMI itself), then A20,
// coprocessor reset, interrupt-controller masks, null IDT, setup_gdt and the
// far jump to entry32_address. Halts when the A20 gate stays shut.
[[noreturn]] void enter_protected_mode();

// 0 once the A20 line is on; -1 when 255 attempts of every method failed.
int open_a20_gate();
// Nonzero when the dword at linear 0x200 and its alias 1 MiB above differ
// within passes writes; the dword at 0x200 is left as it was.
u32 a20_probe(u32 passes);
// 0 when the keyboard controller's input buffer is empty; -1 on time-out or
// when no controller answers (its status reads 0xFF).
int kbc_wait_input_empty();
// Byte 0 to port 0x80: a short fixed pause between port accesses.
void io_delay();

}  // namespace boot
