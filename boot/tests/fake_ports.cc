/*
 * Sends port traffic to the one live fake_ports through a file-level pointer, because the hooks
 * are free functions. A second live instance would take over the first one's traffic, and
 * destroying either empties the hooks.
 */
#include "fake_ports.h"

namespace boot::testing {

namespace {

fake_ports* active;

u8 read_byte(u16 port) {
  active->reads.push_back(port);
  return active->read_value;
}
void write_byte(u8 value, u16 port) { active->writes.push_back({port, value, false}); }
void write_word(u16 value, u16 port) { active->writes.push_back({port, value, true}); }

}  // namespace

fake_ports::fake_ports() {
  active = this;
  port_io_ops = {read_byte, write_byte, write_word};
}

fake_ports::~fake_ports() {
  port_io_ops = {};
  active = nullptr;
}

std::string fake_ports::bytes_to(u16 port) const {
  std::string out;
  for (const port_write& w : writes) {
    if (w.port == port && !w.word) out.push_back(static_cast<char>(w.value));
  }
  return out;
}

}  // namespace boot::testing
