// How the framework core offers manual configuration to the administrator's
// tool: it hands the host a table of entry points while it is loaded.
#pragma once

struct tessal_device;

struct tessal_admin_ops {
  // Attaches a new device of the named driver with `count` options (the rest
  // are 0) and returns its minor number, or the attach routine's error after
  // the device has been detached again.
  int (*configure)(const char* driver_name, const int* options, int count);
  // Detaches and frees the device; -19 when no device has that minor number.
  int (*teardown)(int minor);
  // The configured device with that minor number, or null.
  struct tessal_device* (*device)(int minor);
};

extern "C" {
// 0, or -16 while another table is registered.
int tessal_admin_register(const struct tessal_admin_ops* ops);
void tessal_admin_unregister(const struct tessal_admin_ops* ops);
}
