// Measurement of a memory range into the TPM, with a tagged event in its log.
#pragma once

#include <boot/efi/status.h>
#include <boot/efi/types.h>

namespace boot {

// Rows of the measured-event table.
inline constexpr u32 measured_event_initrd = 0;
inline constexpr u32 measured_event_load_options = 1;

// 0 when measured and logged, EFI_UNSUPPORTED without a TCG2 protocol (no
// message), else the failing status after a warning.
EFI_STATUS measure_into_pcr(u32 address, u32 size, u32 event_index);

}  // namespace boot
