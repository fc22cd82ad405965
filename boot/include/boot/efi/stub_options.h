// The options of the command line that concern the stub itself.
#pragma once

#include <boot/efi/status.h>
#include <boot/efi/types.h>

namespace boot {

// One byte each, in the zero-initialised area: every start sees them clear.
struct stub_option_flags {
  bool nokaslr;
  bool nochunk;
  bool disable_early_pci_dma;
  bool noinitrd;
};
static_assert(sizeof(stub_option_flags) == 4);

extern stub_option_flags stub_options;

// Sets stub_options, stub_message_level and the graphics request from the
// first 2047 bytes of cmdline, which may be null; the line itself is left as
// it is. Returns 0, or the status of the failed pool allocation for its
// private copy (then nothing is set).
[[nodiscard]] EFI_STATUS parse_stub_options(const char* cmdline);

}  // namespace boot
