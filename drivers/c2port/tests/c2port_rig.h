// Test rig for the C2 port core: the module loaded through the loader, and
// ports registered through its export whose line callbacks, on the host,
// drive a C2 target model. Tests talk to the ports through their attribute
// files.
#pragma once

#include <orvik/c2port.h>
#include <orvik/device.h>
#include <orvik/err.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/clock.h"
#include "kernel/cpu.h"
#include "kernel/device_tree.h"
#include "kernel/faults.h"
#include "kernel/log.h"
#include "loader/module_loader.h"
#include "loader/tests/module_fixture.h"
#include "models/c2_target.h"

namespace c2test {

using host::c2_target;

struct port_rig;

// The table the core keeps a pointer to, with the way back to its rig.
struct wired_ops {
  c2port_hw_ops ops;
  port_rig* rig;
};

struct port_rig {
  explicit port_rig(c2_target::identity id);

  c2_target target;
  wired_ops table;
  c2port_device* port = nullptr;
  bool connected = false;
  // Calls of set_access, set_data_dir and set_clock, as "access 1" etc.,
  // while log_calls is on.
  bool log_calls = false;
  std::vector<std::string> calls;
  // set_clock calls made with local interrupts enabled.
  unsigned clock_with_interrupts = 0;
  // Called with the level at every set_clock, after the target saw it.
  std::function<void(int level)> on_clock;
};

// "class/c2port/c2portN/<attribute>" of the rig's port.
std::string port_path(const port_rig& r, const char* attribute);

class C2Port : public host::testing::module_test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A rig with the given geometry; device id 0x16, revision 0x02 unless set.
  port_rig& rig(uint16_t block_size = 512, uint16_t blocks = 16, uint8_t dev_id = 0x16,
                uint8_t rev_id = 0x02);
  // Registers the rig's port; the result as the core returned it.
  c2port_device* add(port_rig& r, const char* name = "test");
  void remove(port_rig& r);

  static std::string path(const port_rig& r, const char* attribute);
  static ssize_t write(const port_rig& r, const char* attribute, std::string_view text);
  static std::string read(const port_rig& r, const char* attribute);
  static ssize_t read_result(const port_rig& r, const char* attribute);
  // Access on and flash programming enabled.
  void open_flash(port_rig& r);

  using register_fn = c2port_device* (*)(const char*, c2port_hw_ops*, void*);
  using unregister_fn = void (*)(c2port_device*);
  register_fn register_port = nullptr;
  unregister_fn unregister_port = nullptr;
  std::vector<std::unique_ptr<port_rig>> rigs;
};

}  // namespace c2test
