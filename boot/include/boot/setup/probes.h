// The machine probes of the 16-bit stage, in the order the stage runs them.
// Each asks the BIOS and records the answers in setup_boot_params; none
// stops the boot, and a failing service leaves its fields as they were.
#pragma once

namespace boot {

// E820 map (at most 128 entries), E801 and 88h sizes.
void probe_memory();
// Shift flags, then the fastest typematic rate.
void probe_keyboard();
// int 15h AX=E980h into ist_info; only from cpu_level 6 on.
void probe_ist();
// 0 when the 32-bit APM interface was connected and confirmed, else -1.
int probe_power_bios();
// EDD records and MBR signatures of drives 0x80-0x8F; options "edd" (off,
// skipmbr, skip, on) and "quiet".
void probe_disks();

}  // namespace boot
