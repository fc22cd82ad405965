#include <boot/setup/bios.h>
#include <boot/setup/probes.h>
#include <boot/setup/stage.h>

namespace boot {

namespace {

constexpr u32 smap_signature = 0x534D4150;  // "SMAP", most significant byte first
constexpr u16 kib_below_16m = 0x3C00;

// Receives each E820 answer before it is copied into the table.
e820_entry e820_answer;

void probe_e820() {
  bios_regs request;
  bios_regs result;
  bios_regs_init(&request);
  request.eax.e = 0xE820;
  request.ecx.e = sizeof(e820_entry);
  request.edx.e = smap_signature;
  request.es = far_segment(&e820_answer);
  request.edi.x = far_offset(&e820_answer);

  u32 count = 0;
  for (;;) {
    bios_call(0x15, &request, &result);
    request.ebx.e = result.ebx.e;
    if (carry_set(result)) break;
    if (result.eax.e != smap_signature) {
      count = 0;
      break;
    }
    setup_boot_params.e820_table[count++] = e820_answer;
    if (result.ebx.e == 0 || count == e820_table_capacity) break;
  }
  setup_boot_params.e820_count = static_cast<u8>(count);
}

// AX: KiB between 1 MiB and 16 MiB, BX: 64 KiB blocks above; some BIOSes
// answer in CX and DX instead.
void probe_e801() {
  bios_regs regs;
  bios_regs_init(&regs);
  regs.eax.x = 0xE801;
  bios_call(0x15, &regs, &regs);
  if (carry_set(regs)) return;
  if (regs.ecx.x != 0 || regs.edx.x != 0) {
    regs.eax.x = regs.ecx.x;
    regs.ebx.x = regs.edx.x;
  }
  if (regs.eax.x > kib_below_16m) return;
  setup_boot_params.alt_memory_kb =
      regs.eax.x == kib_below_16m ? u32{regs.ebx.x} * 64 + kib_below_16m : u32{regs.eax.x};
}

void probe_88() {
  bios_regs regs;
  bios_regs_init(&regs);
  regs.eax.h = 0x88;
  bios_call(0x15, &regs, &regs);
  // A refusal leaves its error code in AH, not a size.
  if (carry_set(regs)) return;
  setup_boot_params.screen_info.ext_memory_kb = regs.eax.x;
}

}  // namespace

void probe_memory() {
  probe_e820();
  probe_e801();
  probe_88();
}

}  // namespace boot
