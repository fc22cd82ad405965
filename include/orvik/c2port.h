// The C2 port core's interface to hardware drivers: a driver that can move
// the clock and data lines of a Silicon Labs C2 debug interface registers a
// port with its line callbacks and flash geometry.
#pragma once

#include <stdint.h>

#include <orvik/mutex.h>

struct device;
struct c2port_device;

#define C2PORT_NAME_LEN 32

// Filled by the hardware driver and kept valid and unchanged while its port
// is registered. Every callback gets the port record back.
struct c2port_hw_ops {
  uint16_t block_size;
  uint16_t blocks_num;
  void (*set_access)(struct c2port_device* port, int on);  // connect the lines
  void (*set_data_dir)(struct c2port_device* port, int dir);  // 0 drive, 1 release
  int (*get_data)(struct c2port_device* port);
  void (*set_data)(struct c2port_device* port, int level);
  // Called with local interrupts disabled: must not sleep.
  void (*set_clock)(struct c2port_device* port, int level);
};
static_assert(sizeof(c2port_hw_ops) == 24);
static_assert(__builtin_offsetof(c2port_hw_ops, blocks_num) == 2);
static_assert(__builtin_offsetof(c2port_hw_ops, set_access) == 4);
static_assert(__builtin_offsetof(c2port_hw_ops, set_data_dir) == 8);
static_assert(__builtin_offsetof(c2port_hw_ops, get_data) == 12);
static_assert(__builtin_offsetof(c2port_hw_ops, set_data) == 16);
static_assert(__builtin_offsetof(c2port_hw_ops, set_clock) == 20);

// One registered port, allocated and owned by the core.
struct c2port_device {
  unsigned int access : 1;        // lines connected, clock high, data released
  unsigned int flash_access : 1;  // flash programming enabled
  int id;
  char name[C2PORT_NAME_LEN];  // always NUL-terminated
  struct c2port_hw_ops* ops;
  struct mutex mutex;  // serialises bus traffic and flag changes
  struct device* dev;
  void* spare;
};
static_assert(__builtin_offsetof(c2port_device, id) == 4);
static_assert(__builtin_offsetof(c2port_device, name) == 8);
static_assert(__builtin_offsetof(c2port_device, ops) == 40);
static_assert(__builtin_offsetof(c2port_device, mutex) == 44);
static_assert(__builtin_offsetof(c2port_device, dev) == 60);
static_assert(__builtin_offsetof(c2port_device, spare) == 64);
static_assert(sizeof(c2port_device) == 68);

extern "C" {
// The new port, or an error pointer: -EINVAL for a missing table or callback
// or a flash larger than 16-bit offsets reach, -ENOMEM, or the error of the
// number allocator or of the device creation. `devdata` is not used.
struct c2port_device* c2port_device_register(const char* name, struct c2port_hw_ops* ops,
                                             void* devdata);
// Removes the port (null: nothing) and frees its record.
void c2port_device_unregister(struct c2port_device* port);
}
