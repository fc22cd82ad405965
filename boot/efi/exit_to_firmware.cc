#include <boot/efi/stub_entry.h>
#include <boot/halt.h>

namespace boot {

void exit_to_firmware(EFI_HANDLE image, EFI_STATUS status) {
  boot_services()->Exit(image, status, 0, nullptr);
  // Exit does not come back for a started image; should it, stop here.
  halt_forever();
}

}  // namespace boot
