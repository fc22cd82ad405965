/*
 * Connects the 32-bit APM interface and leaves its segments, lengths, version and flags in
 * apm_info. The calls depend on their order: check, disconnect, connect, check again. One request
 * block serves them all, with AH staying 0x53 and AL choosing the function.
 */
#include <boot/setup/bios.h>
#include <boot/setup/probes.h>
#include <boot/setup/stage.h>

namespace boot {

namespace {

constexpr u16 pm_signature = 0x504D;  // "PM"
constexpr u16 interface_32_bit = 0x0002;

constexpr u8 installation_check = 0x00;
constexpr u8 connect_32_bit = 0x03;
constexpr u8 disconnect = 0x04;

bool installed(const bios_regs& answer) { return !carry_set(answer) && answer.ebx.x == pm_signature; }

}  // namespace

int probe_power_bios() {
  bios_regs request;
  bios_regs answer;
  bios_regs_init(&request);
  request.eax.h = 0x53;
  bios_call(0x15, &request, &answer);
  if (!installed(answer) || !(answer.ecx.x & interface_32_bit)) return -1;

  // Drops a connection that may already exist; the answer is ignored because having none is no
  // problem.
  request.eax.l = disconnect;
  bios_call(0x15, &request, nullptr);

  request.eax.l = connect_32_bit;
  bios_call(0x15, &request, &answer);
  setup_boot_params.apm_info.code_segment = answer.eax.x;
  setup_boot_params.apm_info.entry_offset = answer.ebx.e;
  setup_boot_params.apm_info.code_segment_16 = answer.ecx.x;
  setup_boot_params.apm_info.data_segment = answer.edx.x;
  setup_boot_params.apm_info.code_segment_length = answer.esi.x;
  // ESI carries two lengths: 0x8000FFFF means 0xFFFF for the 32-bit segment and 0x8000 for the
  // 16-bit one.
  setup_boot_params.apm_info.code_segment_16_length = static_cast<u16>(answer.esi.e >> 16);
  setup_boot_params.apm_info.data_segment_length = answer.edi.x;
  if (carry_set(answer)) return -1;

  // The connection can change the reported flags, so version and flags come from this second
  // answer.
  request.eax.l = installation_check;
  bios_call(0x15, &request, &answer);
  if (!installed(answer)) {
    request.eax.l = disconnect;
    bios_call(0x15, &request, nullptr);
    return -1;
  }
  setup_boot_params.apm_info.apm_version = answer.eax.x;
  setup_boot_params.apm_info.apm_flags = answer.ecx.x;
  return 0;
}

}  // namespace boot
