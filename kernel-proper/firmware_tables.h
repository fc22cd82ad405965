// The firmware's configuration tables, as a kernel finds them after the boot:
// through the system table that efi_handoff names.
#pragma once

#include <boot/boot_params.h>

namespace kernel_proper {

// Lists every table (GUID and address) and dumps the bytes of the tables
// the EFI stub leaves for the kernel: the initial RAM disk record, the random
// seed and the TPM event log.
void report_firmware_tables(const boot::efi_handoff& handoff);

}  // namespace kernel_proper
