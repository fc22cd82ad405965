// The interface between port I/O from module code and the device models.
//
// A model claims a range of ports; every access module code makes to a port
// in that range reaches the model on the caller's thread, with the offset
// from the range's base, one access at a time across all threads. A read of a
// port nobody claims gives all ones, as on an empty ISA bus, and a write to
// one goes nowhere; both are counted.
#pragma once

#include <cstdint>

namespace host {

class port_device {
 public:
  virtual ~port_device() = default;
  virtual uint8_t read8(uint16_t offset) = 0;
  virtual void write8(uint16_t offset, uint8_t value) = 0;
  // Wider accesses reach a model that does not decode them as byte accesses,
  // lowest port first.
  virtual uint16_t read16(uint16_t offset);
  virtual void write16(uint16_t offset, uint16_t value);
  virtual uint32_t read32(uint16_t offset);
  virtual void write32(uint16_t offset, uint32_t value);
};

// Claims ports base .. base + count - 1; false (and nothing claimed) when
// the range is empty, passes port 0xffff or overlaps a claimed range.
bool attach_ports(uint16_t base, uint32_t count, port_device& device);
// Gives back every range the device claimed.
void detach_ports(port_device& device);

// Claims a range for the guard's lifetime.
class port_attachment {
 public:
  port_attachment(uint16_t base, uint32_t count, port_device& device);
  ~port_attachment();
  port_attachment(const port_attachment&) = delete;
  port_attachment& operator=(const port_attachment&) = delete;
  bool attached() const { return attached_; }

 private:
  port_device& device_;
  bool attached_;
};

// Accesses to ports that no model claims, since the process started.
unsigned long unclaimed_port_accesses();

}  // namespace host
