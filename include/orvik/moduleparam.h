// Module parameters: set from the load command before the load routine runs.
#pragma once

#include <stdint.h>

struct module;
struct kernel_param;

struct kernel_param_ops {
  unsigned int flags;
  // Parses `value` into the parameter; 0 or a negative error number.
  int (*set)(const char* value, const struct kernel_param* param);
  // Writes the value as text into a buffer of ORVIK_PARAM_TEXT_SIZE bytes and
  // returns its length.
  int (*get)(char* buffer, const struct kernel_param* param);
  void (*free)(void* argument);
};
static_assert(sizeof(kernel_param_ops) == 16);

#define ORVIK_PARAM_TEXT_SIZE 64

struct kernel_param {
  const char* name;
  struct module* owner;
  const struct kernel_param_ops* ops;
  uint16_t perm;
  int8_t level;
  uint8_t flags;
  void* argument;
};
static_assert(sizeof(kernel_param) == 20);
static_assert(__builtin_offsetof(kernel_param, name) == 0);
static_assert(__builtin_offsetof(kernel_param, owner) == 4);
static_assert(__builtin_offsetof(kernel_param, ops) == 8);
static_assert(__builtin_offsetof(kernel_param, perm) == 12);
static_assert(__builtin_offsetof(kernel_param, argument) == 16);

#define ORVIK_PARAM_SECTION ".orvik.param"

extern "C" {
extern const struct kernel_param_ops param_ops_int;
extern struct module __this_module;
}

// module_param(name, int, mode): mode 0444 shows the value read-only, 0 hides it.
#define module_param(var, type, mode)                                                  \
  static_assert(__is_same(decltype(var), type), "parameter " #var " is not " #type);  \
  static_assert(((mode) & 0222) == 0, "writable parameters are not supported");       \
  static const char __param_name_##var[] = #var;                                       \
  static struct kernel_param __param_##var                                            \
      __attribute__((section(ORVIK_PARAM_SECTION), used, aligned(4))) = {             \
          __param_name_##var, &__this_module, &param_ops_##type, (mode), -1, 0, &(var)}
