/*
 * Exposes the exported symbols as a span over their linker section and finds them by name through
 * a map built on the first lookup. A duplicate name aborts the program then, so a lookup cannot be
 * ambiguous.
 */
#include "kernel/export_table.h"

#include <cstdio>
#include <cstdlib>
#include <map>

extern "C" {
// The linker defines these two bounds itself for a section whose name is a valid C identifier.
extern const kernel_symbol __start_orvik_exports[] __attribute__((visibility("hidden")));
extern const kernel_symbol __stop_orvik_exports[] __attribute__((visibility("hidden")));
}

namespace host {
namespace {

using export_index = std::map<std::string_view, const kernel_symbol*>;

export_index build_index() {
  export_index index;
  for (const auto& symbol : host_exports()) {
    if (!index.emplace(symbol.name, &symbol).second) {
      std::fprintf(stderr, "host: %s is exported twice\n", symbol.name);
      std::abort();
    }
  }
  return index;
}

}  // namespace

std::span<const kernel_symbol> host_exports() {
  return {__start_orvik_exports, __stop_orvik_exports};
}

const kernel_symbol* find_host_export(std::string_view name) {
  static const export_index index = build_index();
  const auto found = index.find(name);
  return found == index.end() ? nullptr : found->second;
}

}  // namespace host
