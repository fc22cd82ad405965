// The stage's rule for command-line questions: a line at or above 1 MiB is
// out of the stage's reach and counts as missing.
#include <boot/cmdline.h>
#include <boot/setup/stage.h>

namespace boot {

namespace {

constexpr u32 reachable_limit = 0x100000;

}  // namespace

u32 boot_cmdline() {
  u32 line = setup_boot_params.protocol_header.command_line_address;
  return line < reachable_limit ? line : 0;
}

s32 boot_cmdline_value(const char* option, char* buffer, s32 size) {
  return cmdline_value(boot_cmdline(), option, buffer, size);
}

s32 boot_cmdline_flag(const char* option) { return cmdline_flag(boot_cmdline(), option); }

}  // namespace boot
