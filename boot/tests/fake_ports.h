// Recording stand-in for port_io_ops: every write is logged in order, reads of
// the serial line status answer with a scripted value.
#pragma once

#include <boot/port_io.h>

#include <string>
#include <vector>

namespace boot::testing {

struct port_write {
  u16 port;
  u16 value;
  bool word;
  bool operator==(const port_write&) const = default;
};

struct fake_ports {
  std::vector<port_write> writes;
  std::vector<u16> reads;
  u8 read_value = 0x20;  // transmitter empty

  // Installs the fake in port_io_ops; the destructor empties port_io_ops.
  fake_ports();
  ~fake_ports();

  // Bytes written to one port, as a string.
  std::string bytes_to(u16 port) const;
};

}  // namespace boot::testing
