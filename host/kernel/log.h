// The kernel log as tests and the shell read it: every message as printed,
// level prefix (0x01 and a level character) included.
#pragma once

#include <string>
#include <string_view>

namespace host {

void log_append(std::string_view text);
std::string kernel_log();
void clear_kernel_log();
// The log with each level prefix shown as "<N>", for people to read.
std::string readable_kernel_log();

}  // namespace host
