// The Tessal data-acquisition framework core, as its drivers see it: driver
// records, devices configured by hand with attach options, subdevices and
// I/O port claims made on a device's behalf.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct device;
struct module;
struct tessal_device;

inline constexpr int tessal_max_options = 32;
inline constexpr int tessal_max_subdevices = 32;

// Subdevice types; 0 marks a subdevice that is not in use.
enum tessal_subdevice_type : int {
  tessal_subd_unused = 0,
  tessal_subd_dio = 5,
};

// The chip library's port access, when a board routes it elsewhere.
typedef int (*tessal_io_fn)(struct tessal_device* dev, int dir, uint8_t data, int port, unsigned long iobase);

struct tessal_subdevice {
  struct tessal_device* device;
  int type;
  int n_chan;
  unsigned int maxdata;
  // Owned by whoever set the subdevice up; the framework frees it with kfree
  // when it frees the subdevices.
  void* private_data;
};
static_assert(sizeof(tessal_subdevice) == 20);

struct tessal_attach_config {
  char board_name[20];
  int options[tessal_max_options];
};
static_assert(offsetof(tessal_attach_config, options) == 20);

struct tessal_driver {
  struct tessal_driver* next;  // the framework's list
  const char* driver_name;
  struct module* module;
  int (*attach)(struct tessal_device* dev, struct tessal_attach_config* config);
  void (*detach)(struct tessal_device* dev);
  int (*auto_attach)(struct tessal_device* dev, unsigned long context);
  const char* const* board_name;
  int offset;
  int num_names;
};
static_assert(sizeof(tessal_driver) == 36);

struct tessal_device {
  int minor;
  struct tessal_driver* driver;
  const char* board_name;
  struct device* class_dev;
  int n_subdevices;
  struct tessal_subdevice* subdevices;
};

extern "C" {

int tessal_driver_register(struct tessal_driver* driver);
void tessal_driver_unregister(struct tessal_driver* driver);

// Gives the device n zeroed subdevices (n from 1 to 32): 0, -22 for a bad n
// or a device that has subdevices already, -12 without memory.
int tessal_alloc_subdevices(struct tessal_device* dev, int n);
// Claims the ports start .. start + len - 1 for the device: 0, or -5 when
// any of them is taken or out of range.
int __tessal_request_region(struct tessal_device* dev, unsigned long start, unsigned long len);

}
