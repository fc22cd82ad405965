#include <boot/setup/bios.h>
#include <boot/setup/probes.h>
#include <boot/setup/stage.h>

namespace boot {

void probe_keyboard() {
  bios_regs request;
  bios_regs result;
  bios_regs_init(&request);
  request.eax.h = 0x02;
  bios_call(0x16, &request, &result);
  setup_boot_params.keyboard_flags = result.eax.l;

  // Typematic rate: BX = 0 is a 250 ms delay and 30 characters a second.
  request.eax.x = 0x0305;
  bios_call(0x16, &request, nullptr);
}

}  // namespace boot
