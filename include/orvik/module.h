// The module frame: the record the loader reads, the load and unload
// routines, and the text attached to the module (description, aliases).
#pragma once

#include <stdint.h>

#include <orvik/dynamic_debug.h>
#include <orvik/export.h>
#include <orvik/moduleparam.h>

#define ORVIK_MODULE_MAGIC 0x4f4d4f44u  // "DOMO" in memory
#define ORVIK_MODULE_NAME_SIZE 56

// One per module, in its own section; the build writes it with the name.
struct module {
  uint32_t magic;
  char name[ORVIK_MODULE_NAME_SIZE];
  int (*init)(void);
  void (*exit)(void);
};
static_assert(sizeof(module) == 68);
static_assert(__builtin_offsetof(module, magic) == 0);
static_assert(__builtin_offsetof(module, name) == 4);
static_assert(__builtin_offsetof(module, init) == 60);
static_assert(__builtin_offsetof(module, exit) == 64);

#define ORVIK_MODULE_SECTION ".orvik.module"
#define ORVIK_VERSIONS_SECTION ".orvik.versions"
#define ORVIK_MODINFO_SECTION ".orvik.modinfo"

// An entry of the module's version table: the checksum the module was built
// against for one imported symbol.
struct modversion_info {
  uint32_t crc;
  char name[ORVIK_SYMBOL_NAME_SIZE];
};
static_assert(sizeof(modversion_info) == 64);

// The version entry that stands for the layout of the records above.
#define ORVIK_MODULE_LAYOUT_SYMBOL "module_layout"

constexpr uint32_t orvik_module_layout_crc() {
  const uint32_t shape[] = {
      ORVIK_MODULE_MAGIC, sizeof(module), __builtin_offsetof(module, init),
      __builtin_offsetof(module, exit), sizeof(kernel_symbol), sizeof(modversion_info),
      sizeof(kernel_param), __builtin_offsetof(kernel_param, argument),
      sizeof(kernel_param_ops), sizeof(_ddebug), __builtin_offsetof(_ddebug, flags)};
  uint32_t crc = 0xffffffffu;
  for (uint32_t word : shape) {
    for (int byte = 0; byte < 4; ++byte) {
      crc ^= (word >> (8 * byte)) & 0xffu;
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

#define THIS_MODULE (&__this_module)

// Section markers of the machine's build; the host has no init sections to
// drop, and these names clash with the host's own library headers.
#ifdef ORVIK_MODULE_NAME
#define __init
#define __exit
#define __initdata
#endif

#define module_init(fn) \
  extern "C" int init_module(void) { return fn(); }
#define module_exit(fn) \
  extern "C" void cleanup_module(void) { fn(); }

// "tag=value" strings, NUL-separated, read by the host from the object file.
#define ORVIK_MODINFO_JOIN2(a, b) a##b
#define ORVIK_MODINFO_JOIN(a, b) ORVIK_MODINFO_JOIN2(a, b)
#define MODULE_INFO(tag, info)                                              \
  static const char ORVIK_MODINFO_JOIN(__modinfo_, __COUNTER__)[]          \
      __attribute__((section(ORVIK_MODINFO_SECTION), used, aligned(1))) = #tag "=" info

#define MODULE_DESCRIPTION(text) MODULE_INFO(description, text)
#define MODULE_AUTHOR(text) MODULE_INFO(author, text)
#define MODULE_LICENSE(text) MODULE_INFO(license, text)
#define MODULE_ALIAS(text) MODULE_INFO(alias, text)
#define MODULE_PARM_DESC(var, text) MODULE_INFO(parm, #var ":" text)
