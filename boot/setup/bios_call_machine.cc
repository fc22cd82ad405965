/*
 * Passes BIOS calls to the real interrupt, with the register image's size checked at build time.
 */
#include <boot/arch/x86_16.h>
#include <boot/setup/bios.h>

namespace boot {

static_assert(sizeof(bios_regs) == x86_16::bios_image_dwords * 4);

void bios_call(u8 vector, const bios_regs* request, bios_regs* result) {
  x86_16::bios_interrupt(vector, request, result);
}

}  // namespace boot
