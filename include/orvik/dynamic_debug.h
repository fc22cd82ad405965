// Debug messages switched at run time. Each call site has a descriptor in the
// module's descriptor table; every site is off when the module is loaded and
// a site that is off skips the call altogether.
#pragma once

#include <stdint.h>

struct net_device;

struct _ddebug {
  const char* modname;
  const char* function;
  const char* filename;
  const char* format;
  uint32_t lineno;
  uint32_t flags;
};
static_assert(sizeof(_ddebug) == 24);
static_assert(__builtin_offsetof(_ddebug, format) == 12);
static_assert(__builtin_offsetof(_ddebug, lineno) == 16);
static_assert(__builtin_offsetof(_ddebug, flags) == 20);

#define _DPRINTK_FLAGS_PRINT 0x1u

#define ORVIK_DYNDBG_SECTION ".orvik.dyndbg"

// The source file a site names; a module may set the name that an operator's
// query uses instead of the compiler's file name.
#ifndef ORVIK_DYNDBG_SOURCE
#define ORVIK_DYNDBG_SOURCE __FILE__
#endif

extern "C" void __dynamic_netdev_dbg(struct _ddebug* descriptor, const struct net_device* dev,
                                     const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#define ORVIK_DYNDBG_SITE(name, fmt)                                                    \
  static struct _ddebug name __attribute__((section(ORVIK_DYNDBG_SECTION), used,        \
                                            aligned(4))) = {                            \
      ORVIK_MODULE_NAME, __func__, ORVIK_DYNDBG_SOURCE, fmt, __LINE__, 0}

#define dynamic_netdev_dbg(dev, fmt, ...)                                   \
  do {                                                                      \
    ORVIK_DYNDBG_SITE(__orvik_ddebug_site, fmt);                            \
    if (__orvik_ddebug_site.flags & _DPRINTK_FLAGS_PRINT)                   \
      __dynamic_netdev_dbg(&__orvik_ddebug_site, dev, fmt, ##__VA_ARGS__);  \
  } while (0)
