#include <boot/arch/x86.h>
#include <boot/efi/stub_entry.h>

namespace boot {

void enter_kernel_proper(u32 entry, boot_params* params) { x86::jump_with_esi(entry, reinterpret_cast<u32>(params)); }

}  // namespace boot
