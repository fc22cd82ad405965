// Recording stand-ins for the routines of the other steps that the boot
// sequence calls, and the firmware's Exit, for host tests of the sequence.
//
// Each stand-in appends its name to `log` and does what the test scripted.
// Exit and the jump into the kernel proper end the run by throwing.
#pragma once

#include <boot/boot_params.h>
#include <boot/efi/initrd.h>
#include <boot/efi/loaded_image.h>
#include <boot/efi/status.h>
#include <boot/efi/types.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_firmware.h"

namespace boot::testing {

// Thrown by the fake Exit.
struct firmware_exit {
  EFI_HANDLE image;
  EFI_STATUS status;
  UINTN exit_data_size;
  CHAR16* exit_data;
};

struct stub_steps {
  std::vector<std::string> log;

  // convert_load_options_to_cmdline: the text (in the fake firmware's pool),
  // or null when absent.
  std::optional<std::string> converted_cmdline = std::string("console=ttyS0");

  // parse_stub_options: what it saw and what it does.
  std::optional<std::string> parsed_cmdline;
  EFI_STATUS parse_status = EFI_SUCCESS;

  // read_firmware_random writes these bytes (when set) and returns status.
  std::optional<u64> firmware_random = 0x1111111122222222;
  EFI_STATUS firmware_random_status = EFI_SUCCESS;
  u32 boot_random_value = 0x00000440;
  boot_params* boot_random_block = nullptr;

  // unpack_kernel: the decoder message passed to the callback first (when
  // set), then the result.
  std::optional<std::string> decoder_message;
  u32 unpack_result = 0x2C0;
  u32 unpack_output = 0;
  u32 unpack_virtual = 0;

  // locate_and_load_initrd: what it got, its status and the record it gives
  // (none when the size is unset).
  const EFI_LOADED_IMAGE_PROTOCOL* initrd_image = nullptr;
  u32 initrd_soft_limit = 0;
  u32 initrd_hard_limit = 0;
  EFI_STATUS initrd_status = EFI_SUCCESS;
  std::optional<u32> initrd_size;
  u32 initrd_base = 0x3F000000;

  u32 secure_boot_mode = 2;
  screen_info* graphics_screen = nullptr;

  EFI_STATUS exit_boot_status = EFI_SUCCESS;
};

extern stub_steps steps;

// Resets `steps` and installs the fake Exit into the firmware.
void install_stub_steps(fake_firmware& firmware);

}  // namespace boot::testing
