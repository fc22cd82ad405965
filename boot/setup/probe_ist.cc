/*
 * Stores the registers answered by BIOS call INT 15h, EAX 0xE980, in ist_info.
 */
#include <boot/cpu.h>
#include <boot/setup/bios.h>
#include <boot/setup/probes.h>
#include <boot/setup/stage.h>

namespace boot {

namespace {

constexpr s32 ist_minimum_level = 6;
constexpr u32 ist_signature = 0x47534943;  // "GSIC"

}  // namespace

void probe_ist() {
  // cpu_level has to be set by now, so check_processor() runs earlier; long-mode processors, at
  // level 64, also pass.
  if (cpu.cpu_level < ist_minimum_level) return;
  bios_regs regs;
  bios_regs_init(&regs);
  regs.eax.e = 0xE980;
  regs.edx.e = ist_signature;
  bios_call(0x15, &regs, &regs);
  setup_boot_params.ist_info.ist_eax = regs.eax.e;
  setup_boot_params.ist_info.ist_ebx = regs.ebx.e;
  setup_boot_params.ist_info.ist_ecx = regs.ecx.e;
  setup_boot_params.ist_info.ist_edx = regs.edx.e;
}

}  // namespace boot
