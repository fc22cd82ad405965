// The handles of every PCI I/O protocol instance, in two rounds of
// LocateHandle.
#pragma once

#include <boot/efi/status.h>
#include <boot/efi/types.h>

namespace boot {

enum class pci_handle_result {
  listed,         // *handles is a pool buffer the caller frees
  first_lookup,   // the size probe did not answer EFI_BUFFER_TOO_SMALL
  no_memory,      // the buffer was not allocated
  second_lookup,  // the buffer was filled in vain and is freed again
};

// *status receives the size probe's answer.
[[nodiscard]] pci_handle_result locate_pci_io_handles(EFI_HANDLE** handles, u32* count, EFI_STATUS* status);

}  // namespace boot
