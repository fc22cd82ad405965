#include <boot/efi/stub_entry.h>

// The loader's block is taken as it is: its command line and the fields it
// set stay, and only the steps that name a field change it.
extern "C" void handover_entry(boot::EFI_HANDLE image, boot::EFI_SYSTEM_TABLE* table, boot::boot_params* params) {
  boot::clear_zero_initialised_area();
  boot::efi_stub_entry(image, table, params);
}
