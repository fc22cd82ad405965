// The printers: level prefix, identity, ": ", then the message.
#include <orvik/dev_printk.h>
#include <orvik/dynamic_debug.h>
#include <orvik/export.h>
#include <orvik/netdev_printk.h>
#include <orvik/printk.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <sstream>
#include <string>

#include "kernel/identity.h"
#include "kernel/log.h"

namespace host {
namespace {

// Null until a namer is installed; identities then fall back to the object's address.
std::atomic<device_namer> device_names{nullptr};
std::atomic<netdev_namer> netdev_names{nullptr};

std::string address_text(const void* address) {
  std::ostringstream text;
  text << address;
  return text.str();
}

}  // namespace

// The exchange returns the previous namer, which lets a caller put it back later.
device_namer set_device_namer(device_namer namer) { return device_names.exchange(namer); }
netdev_namer set_netdev_namer(netdev_namer namer) { return netdev_names.exchange(namer); }

std::string device_identity(const device* dev) {
  if (dev == nullptr) return "(NULL device *)";
  // Loaded once, so the pointer that is tested is the one called even if another thread swaps the
  // namer in between.
  const auto namer = device_names.load();
  return namer != nullptr ? namer(dev) : "device " + address_text(dev);
}

std::string netdev_identity(const net_device* dev) {
  if (dev == nullptr) return "(NULL net_device)";
  const auto namer = netdev_names.load();
  return namer != nullptr ? namer(dev) : "net_device " + address_text(dev);
}

namespace {

void print(const char* level, const std::string& identity, const char* format, va_list arguments) {
  va_list measure;
  // The first vsnprintf only measures and uses up its argument list, so it works on a copy and
  // leaves the original for the second pass.
  va_copy(measure, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return;
  // One extra byte holds the terminator that vsnprintf writes, and pop_back then drops it: "link
  // 10" measures 7, is formatted in 8 and ends as 7 characters.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  text.pop_back();
  log_append(std::string(level) + identity + ": " + text);
}

}  // namespace
}  // namespace host

// A variadic function cannot pass its arguments on directly, so each printer opens a va_list for
// print. The closing semicolon comes from the use, as the macro ends in EXPORT_SYMBOL.
#define ORVIK_PRINTER(name, type, level, identity) \
  extern "C" void name(const type* dev, const char* format, ...) { \
    va_list arguments;                                              \
    va_start(arguments, format);                                    \
    host::print(level, host::identity(dev), format, arguments);     \
    va_end(arguments);                                              \
  }                                                                 \
  EXPORT_SYMBOL(name)

ORVIK_PRINTER(_dev_err, device, KERN_ERR, device_identity);
ORVIK_PRINTER(_dev_warn, device, KERN_WARNING, device_identity);
ORVIK_PRINTER(_dev_info, device, KERN_INFO, device_identity);
ORVIK_PRINTER(netdev_err, net_device, KERN_ERR, netdev_identity);
ORVIK_PRINTER(netdev_warn, net_device, KERN_WARNING, netdev_identity);
ORVIK_PRINTER(netdev_notice, net_device, KERN_NOTICE, netdev_identity);

// The site descriptor is ignored, so a call is logged at debug level whatever its print flag says.
extern "C" void __dynamic_netdev_dbg(struct _ddebug*, const struct net_device* dev,
                                     const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  host::print(KERN_DEBUG, host::netdev_identity(dev), format, arguments);
  va_end(arguments);
}
EXPORT_SYMBOL(__dynamic_netdev_dbg);
