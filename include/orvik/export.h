// Exported symbols: the host's services and a module's own exports, bound by
// name and checked against a version checksum when a module is loaded.
#pragma once

#include <stdint.h>

#include <orvik/symbol_crc.h>

#define ORVIK_SYMBOL_NAME_SIZE 60

// One entry of an export table. The name is stored inline so that the build
// can read a module's exports without applying its relocations.
struct kernel_symbol {
  uint32_t crc;
  char name[ORVIK_SYMBOL_NAME_SIZE];
  void* address;
};
static_assert(sizeof(kernel_symbol) == 68);
static_assert(__builtin_offsetof(kernel_symbol, crc) == 0);
static_assert(__builtin_offsetof(kernel_symbol, name) == 4);
static_assert(__builtin_offsetof(kernel_symbol, address) == 64);

// The section is a C identifier so that the host program can walk its own
// table between the linker's __start_ and __stop_ symbols.
#define ORVIK_EXPORT_SECTION "orvik_exports"

#define EXPORT_SYMBOL(sym)                                                              \
  static_assert(sizeof(#sym) <= ORVIK_SYMBOL_NAME_SIZE, "exported name too long");     \
  static struct kernel_symbol __ksymtab_##sym                                     \
      __attribute__((section(ORVIK_EXPORT_SECTION), used, aligned(4))) = {              \
          orvik_symbol_crc<decltype(sym)>(#sym), #sym, (void*)&(sym)}
