// Writes the host's symbol-version list, from which the module build records
// the checksum of every import: one line "0xCRC name host" per export, and
// the module layout.
#include <orvik/module.h>

#include <cstdio>

#include "kernel/export_table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "0x%08x %s host\n", orvik_module_layout_crc(), ORVIK_MODULE_LAYOUT_SYMBOL);
  for (const auto& symbol : host::host_exports()) {
    if (host::find_host_export(symbol.name) != &symbol) continue;
    std::fprintf(out, "0x%08x %s host\n", symbol.crc, symbol.name);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
