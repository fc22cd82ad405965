#include "c2port_rig.h"

#include <cstdio>

namespace c2test {
namespace {

port_rig& rig_of(c2port_device* port) {
  return *reinterpret_cast<const wired_ops*>(port->ops)->rig;
}

void log_call(port_rig& r, const char* what, int value) {
  if (r.log_calls) r.calls.push_back(std::string(what) + " " + std::to_string(value));
}

void set_access(c2port_device* port, int on) {
  port_rig& r = rig_of(port);
  log_call(r, "access", on);
  r.connected = on;
  if (!on) r.target.set_host_drive(false);
}

void set_data_dir(c2port_device* port, int dir) {
  port_rig& r = rig_of(port);
  log_call(r, "dir", dir);
  if (r.connected) r.target.set_host_drive(dir == 0);
}

int get_data(c2port_device* port) {
  port_rig& r = rig_of(port);
  return r.connected && r.target.data_line();
}

void set_data(c2port_device* port, int level) {
  port_rig& r = rig_of(port);
  if (r.connected) r.target.set_host_data(level);
}

void set_clock(c2port_device* port, int level) {
  port_rig& r = rig_of(port);
  log_call(r, "clock", level);
  if (host::local_irqs_enabled()) ++r.clock_with_interrupts;
  if (r.connected) r.target.set_clock(level);
  if (r.on_clock) r.on_clock(level);
}

}  // namespace

port_rig::port_rig(c2_target::identity id)
    : target(id, [] { return host::clock_microseconds() * 1000; }),
      table{{id.block_size, id.blocks, set_access, set_data_dir, get_data, set_data, set_clock},
            this} {
  target.set_interrupt_probe(host::local_irqs_enabled);
}

void C2Port::SetUp() {
  module_test::SetUp();
  host::reset_clock();
  host::clear_kernel_faults();
  auto loaded = host::load_module(CORE_KO);
  ASSERT_TRUE(loaded.ok()) << loaded.message;
  register_port = reinterpret_cast<register_fn>(host::find_module_export("c2port_device_register"));
  unregister_port =
      reinterpret_cast<unregister_fn>(host::find_module_export("c2port_device_unregister"));
  ASSERT_NE(register_port, nullptr);
  ASSERT_NE(unregister_port, nullptr);
}

void C2Port::TearDown() {
  for (auto& r : rigs)
    if (r->port != nullptr && !IS_ERR(r->port)) remove(*r);
  module_test::TearDown();
  EXPECT_EQ(host::kernel_faults(), std::vector<std::string>{});
  EXPECT_TRUE(host::local_irqs_enabled());
}

port_rig& C2Port::rig(uint16_t block_size, uint16_t blocks, uint8_t dev_id, uint8_t rev_id) {
  rigs.push_back(std::make_unique<port_rig>(c2_target::identity{dev_id, rev_id, block_size, blocks}));
  return *rigs.back();
}

c2port_device* C2Port::add(port_rig& r, const char* name) {
  r.port = register_port(name, &r.table.ops, nullptr);
  return r.port;
}

void C2Port::remove(port_rig& r) {
  unregister_port(r.port);
  r.port = nullptr;
}

std::string port_path(const port_rig& r, const char* attribute) {
  return "class/c2port/c2port" + std::to_string(r.port->id) + "/" + attribute;
}

std::string C2Port::path(const port_rig& r, const char* attribute) { return port_path(r, attribute); }

ssize_t C2Port::write(const port_rig& r, const char* attribute, std::string_view text) {
  return host::write_file(path(r, attribute), text);
}

std::string C2Port::read(const port_rig& r, const char* attribute) {
  return host::read_file(path(r, attribute)).data;
}

ssize_t C2Port::read_result(const port_rig& r, const char* attribute) {
  return host::read_file(path(r, attribute)).result;
}

void C2Port::open_flash(port_rig& r) {
  ASSERT_EQ(write(r, "access", "1"), 1);
  ASSERT_EQ(write(r, "flash_access", "1"), 1);
}

}  // namespace c2test
