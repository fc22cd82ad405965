// The host's own exports: every EXPORT_SYMBOL of the host program, gathered
// by the linker into one section.
#pragma once

#include <orvik/export.h>

#include <span>
#include <string_view>

namespace host {

std::span<const kernel_symbol> host_exports();
const kernel_symbol* find_host_export(std::string_view name);

}  // namespace host
