/*
 * Runs the command-line parser on the address held in the boot parameters, so current_boot_params
 * must be set before these calls.
 */
#include <boot/boot_params.h>
#include <boot/cmdline.h>

namespace boot {

u32 boot_cmdline() { return current_boot_params->protocol_header.command_line_address; }

s32 boot_cmdline_value(const char* option, char* buffer, s32 size) {
  return cmdline_value(boot_cmdline(), option, buffer, size);
}

s32 boot_cmdline_flag(const char* option) { return cmdline_flag(boot_cmdline(), option); }

}  // namespace boot
