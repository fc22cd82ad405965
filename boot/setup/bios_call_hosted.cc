/*
 * Logs every BIOS request and lets bios.service, if set, alter a copy of the registers, so result
 * may be the request itself.
 */
#include <boot/setup/bios.h>

namespace boot {

fake_bios bios;

void bios_call(u8 vector, const bios_regs* request, bios_regs* result) {
  bios.requests.push_back({vector, *request});
  bios_regs image = *request;
  if (bios.service) bios.service(vector, image);
  if (result) *result = image;
}

}  // namespace boot
