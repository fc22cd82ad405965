// Port accesses from module code, dispatched to the claiming model. One
// recursive lock serialises them, so models need no locks of their own and
// a model may call back into module code (an interrupt) from an access.
#include <orvik/export.h>
#include <orvik/io.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "models/port_device.h"

namespace host {
namespace {

struct claimed_range {
  uint32_t base;
  uint32_t end;  // one past the last port
  port_device* device;
};

struct port_space {
  std::recursive_mutex mutex;
  std::vector<claimed_range> ranges;
  std::atomic<unsigned long> unclaimed{0};
};

port_space& space() {
  static port_space instance;
  return instance;
}

// The device and offset for a port, or null; the caller holds the lock.
port_device* claimant(uint16_t port, uint16_t& offset) {
  for (const auto& range : space().ranges) {
    if (port >= range.base && port < range.end) {
      offset = static_cast<uint16_t>(port - range.base);
      return range.device;
    }
  }
  ++space().unclaimed;
  return nullptr;
}

}  // namespace

uint16_t port_device::read16(uint16_t offset) {
  return static_cast<uint16_t>(read8(offset) | read8(static_cast<uint16_t>(offset + 1)) << 8);
}

void port_device::write16(uint16_t offset, uint16_t value) {
  write8(offset, static_cast<uint8_t>(value));
  write8(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

uint32_t port_device::read32(uint16_t offset) {
  return read16(offset) | uint32_t{read16(static_cast<uint16_t>(offset + 2))} << 16;
}

void port_device::write32(uint16_t offset, uint32_t value) {
  write16(offset, static_cast<uint16_t>(value));
  write16(static_cast<uint16_t>(offset + 2), static_cast<uint16_t>(value >> 16));
}

bool attach_ports(uint16_t base, uint32_t count, port_device& device) {
  const uint32_t end = uint32_t{base} + count;
  if (count == 0 || end > 0x10000) return false;
  std::lock_guard lock(space().mutex);
  for (const auto& range : space().ranges) {
    if (base < range.end && range.base < end) return false;
  }
  space().ranges.push_back({base, end, &device});
  return true;
}

void detach_ports(port_device& device) {
  std::lock_guard lock(space().mutex);
  std::erase_if(space().ranges, [&](const claimed_range& range) { return range.device == &device; });
}

port_attachment::port_attachment(uint16_t base, uint32_t count, port_device& device)
    : device_(device), attached_(attach_ports(base, count, device)) {}

port_attachment::~port_attachment() {
  if (attached_) detach_ports(device_);
}

unsigned long unclaimed_port_accesses() { return space().unclaimed; }

namespace {

template <typename T, typename Read>
T port_read(uint16_t port, Read read) {
  std::lock_guard lock(space().mutex);
  uint16_t offset = 0;
  port_device* device = claimant(port, offset);
  return device != nullptr ? read(*device, offset) : static_cast<T>(~T{0});
}

template <typename Write>
void port_write(uint16_t port, Write write) {
  std::lock_guard lock(space().mutex);
  uint16_t offset = 0;
  if (port_device* device = claimant(port, offset)) write(*device, offset);
}

}  // namespace
}  // namespace host

extern "C" {

uint8_t orvik_inb(uint16_t port) {
  return host::port_read<uint8_t>(port, [](auto& d, uint16_t o) { return d.read8(o); });
}
uint16_t orvik_inw(uint16_t port) {
  return host::port_read<uint16_t>(port, [](auto& d, uint16_t o) { return d.read16(o); });
}
uint32_t orvik_inl(uint16_t port) {
  return host::port_read<uint32_t>(port, [](auto& d, uint16_t o) { return d.read32(o); });
}
void orvik_outb(uint8_t value, uint16_t port) {
  host::port_write(port, [&](auto& d, uint16_t o) { d.write8(o, value); });
}
void orvik_outw(uint16_t value, uint16_t port) {
  host::port_write(port, [&](auto& d, uint16_t o) { d.write16(o, value); });
}
void orvik_outl(uint32_t value, uint16_t port) {
  host::port_write(port, [&](auto& d, uint16_t o) { d.write32(o, value); });
}

// The string forms repeat the access on the same port.
void orvik_insb(uint16_t port, void* buffer, unsigned long count) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (unsigned long i = 0; i < count; ++i) bytes[i] = orvik_inb(port);
}
void orvik_insw(uint16_t port, void* buffer, unsigned long count) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (unsigned long i = 0; i < count; ++i) {
    const uint16_t word = orvik_inw(port);
    __builtin_memcpy(bytes + 2 * i, &word, sizeof(word));
  }
}
void orvik_outsb(uint16_t port, const void* buffer, unsigned long count) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  for (unsigned long i = 0; i < count; ++i) orvik_outb(bytes[i], port);
}
void orvik_outsw(uint16_t port, const void* buffer, unsigned long count) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  for (unsigned long i = 0; i < count; ++i) {
    uint16_t word;
    __builtin_memcpy(&word, bytes + 2 * i, sizeof(word));
    orvik_outw(word, port);
  }
}
}

EXPORT_SYMBOL(orvik_inb);
EXPORT_SYMBOL(orvik_inw);
EXPORT_SYMBOL(orvik_inl);
EXPORT_SYMBOL(orvik_outb);
EXPORT_SYMBOL(orvik_outw);
EXPORT_SYMBOL(orvik_outl);
EXPORT_SYMBOL(orvik_insb);
EXPORT_SYMBOL(orvik_insw);
EXPORT_SYMBOL(orvik_outsb);
EXPORT_SYMBOL(orvik_outsw);
