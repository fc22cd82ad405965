// The options of the command line that concern the stub itself.
#pragma once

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

}  // namespace boot
