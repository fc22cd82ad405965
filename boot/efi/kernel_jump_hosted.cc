#include <boot/efi/stub_entry.h>
#include <boot/efi/stub_entry_hosted.h>

namespace boot {

void enter_kernel_proper(u32 entry, boot_params* params) { throw kernel_entered{entry, params}; }

}  // namespace boot
