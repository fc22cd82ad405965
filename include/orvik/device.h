// Devices, device classes and their attribute files.
//
// A class holds devices made by device_create(); each device gets, when it
// is created, one attribute file for every attribute of the class's default
// groups. A plain attribute is shown into and stored from one page of text;
// a binary attribute is read and written at an offset, bounded by the size
// its description held when the file was created.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <orvik/types.h>

#define PAGE_SIZE 4096

struct module;
struct file;

struct kobject {
  const char* name;
};
static_assert(sizeof(kobject) == 4);

struct attribute {
  const char* name;
  uint16_t mode;
};
static_assert(sizeof(attribute) == 8);
static_assert(__builtin_offsetof(attribute, mode) == 4);

struct device;

struct device_attribute {
  struct attribute attr;
  // Writes at most PAGE_SIZE bytes into `buf`; the length or a negative error.
  ssize_t (*show)(struct device* dev, struct device_attribute* attr, char* buf);
  // `buf` holds `count` bytes followed by a NUL; count or a negative error.
  ssize_t (*store)(struct device* dev, struct device_attribute* attr, const char* buf,
                   size_t count);
};
static_assert(sizeof(device_attribute) == 16);
static_assert(__builtin_offsetof(device_attribute, show) == 8);
static_assert(__builtin_offsetof(device_attribute, store) == 12);

struct bin_attribute {
  struct attribute attr;
  size_t size;  // 0: unbounded
  void* priv;
  ssize_t (*read)(struct file* file, struct kobject* kobj, struct bin_attribute* attr, char* buf,
                  loff_t offset, size_t count);
  ssize_t (*write)(struct file* file, struct kobject* kobj, struct bin_attribute* attr, char* buf,
                   loff_t offset, size_t count);
};
static_assert(sizeof(bin_attribute) == 24);
static_assert(__builtin_offsetof(bin_attribute, size) == 8);
static_assert(__builtin_offsetof(bin_attribute, read) == 16);
static_assert(__builtin_offsetof(bin_attribute, write) == 20);

// Files of a group lie in a directory of its name, or directly in the
// device's directory when the name is null. Both lists end with null.
struct attribute_group {
  const char* name;
  struct attribute** attrs;  // each the attr of a device_attribute
  struct bin_attribute** bin_attrs;
};
static_assert(sizeof(attribute_group) == 12);

struct device_class {
  const char* name;
  struct module* owner;
  // Null-terminated; read by device_create().
  const struct attribute_group** dev_groups;
  void* host;
};
static_assert(sizeof(device_class) == 16);
static_assert(__builtin_offsetof(device_class, dev_groups) == 8);

struct device {
  struct kobject kobj;  // first: a device's kobject and the device share an address
  struct device* parent;
  struct device_class* cls;
  uint32_t devt;
  void* driver_data;
  void* host;
};
static_assert(sizeof(device) == 24);
static_assert(__builtin_offsetof(device, cls) == 8);
static_assert(__builtin_offsetof(device, driver_data) == 16);

extern "C" {

// The class or an error pointer (-EEXIST for a name in use, -ENOMEM).
struct device_class* class_create(struct module* owner, const char* name);
// Removes the class and any device still in it.
void class_destroy(struct device_class* cls);

// The device, named by `format`, with its attribute files in place; or an
// error pointer (-EEXIST for a name in use in the class, -ENOMEM, -EINVAL).
struct device* device_create(struct device_class* cls, struct device* parent, uint32_t devt,
                             void* drvdata, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Removes the device's files (waiting for handlers still running in them)
// and frees the device.
void device_unregister(struct device* dev);
}

inline void* dev_get_drvdata(const struct device* dev) { return dev->driver_data; }
inline void dev_set_drvdata(struct device* dev, void* data) { dev->driver_data = data; }
inline const char* dev_name(const struct device* dev) { return dev->kobj.name; }
inline struct device* kobj_to_dev(struct kobject* kobj) {
  return reinterpret_cast<struct device*>(kobj);
}
