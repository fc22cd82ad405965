// Stand-in for the Tessal framework core: driver registration, devices
// configured by hand (each with a class device "tessalN") and torn down
// again, subdevices and port claims.
#include <orvik/dev_printk.h>
#include <orvik/device.h>
#include <orvik/err.h>
#include <orvik/errno.h>
#include <orvik/export.h>
#include <orvik/ioport.h>
#include <orvik/module.h>
#include <orvik/mutex.h>
#include <orvik/slab.h>
#include <tessal/tessal.h>
#include <tessal/tessal_admin.h>

namespace {

constexpr int max_devices = 16;

struct configured_device {
  bool in_use;
  struct tessal_device dev;
};

struct mutex tessal_lock;
struct device_class* tessal_class;
struct tessal_driver* drivers;
configured_device devices[max_devices];

bool same_name(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

struct tessal_driver* find_driver(const char* name) {
  for (struct tessal_driver* d = drivers; d; d = d->next)
    if (same_name(d->driver_name, name)) return d;
  return nullptr;
}

void free_subdevices(struct tessal_device* dev) {
  for (int i = 0; i < dev->n_subdevices; ++i) kfree(dev->subdevices[i].private_data);
  kfree(dev->subdevices);
  dev->subdevices = nullptr;
  dev->n_subdevices = 0;
}

// Detach runs whether or not attach succeeded, so that the driver gives back
// what it claimed before it failed.
void release_device(configured_device* slot) {
  struct tessal_device* dev = &slot->dev;
  dev->driver->detach(dev);
  free_subdevices(dev);
  device_unregister(dev->class_dev);
  slot->in_use = false;
}

int configure(const char* driver_name, const int* options, int count) {
  if (count < 0 || count > tessal_max_options) return -EINVAL;
  mutex_lock(&tessal_lock);
  struct tessal_driver* driver = find_driver(driver_name);
  configured_device* slot = nullptr;
  for (int minor = 0; driver && minor < max_devices && !slot; ++minor)
    if (!devices[minor].in_use) slot = &devices[minor];

  int result = driver ? -EBUSY : -ENODEV;
  if (slot) {
    const int minor = static_cast<int>(slot - devices);
    struct device* class_dev = device_create(tessal_class, nullptr, 0, &slot->dev, "tessal%d", minor);
    if (IS_ERR(class_dev)) {
      result = static_cast<int>(PTR_ERR(class_dev));
      slot = nullptr;
    } else {
      slot->in_use = true;
      slot->dev = {};
      slot->dev.minor = minor;
      slot->dev.driver = driver;
      slot->dev.board_name = driver->driver_name;
      slot->dev.class_dev = class_dev;
    }
  }
  if (slot) {
    struct tessal_attach_config config = {};
    for (size_t i = 0; i + 1 < sizeof config.board_name && driver->driver_name[i]; ++i)
      config.board_name[i] = driver->driver_name[i];
    for (int i = 0; i < count; ++i) config.options[i] = options[i];

    result = driver->attach(&slot->dev, &config);
    if (result < 0)
      release_device(slot);
    else
      result = slot->dev.minor;
  }
  mutex_unlock(&tessal_lock);
  return result;
}

int teardown(int minor) {
  if (minor < 0 || minor >= max_devices) return -ENODEV;
  mutex_lock(&tessal_lock);
  int result = -ENODEV;
  if (devices[minor].in_use) {
    release_device(&devices[minor]);
    result = 0;
  }
  mutex_unlock(&tessal_lock);
  return result;
}

struct tessal_device* device_at(int minor) {
  if (minor < 0 || minor >= max_devices || !devices[minor].in_use) return nullptr;
  return &devices[minor].dev;
}

const struct tessal_admin_ops admin_ops = {
    .configure = configure,
    .teardown = teardown,
    .device = device_at,
};

}  // namespace

extern "C" {

int tessal_driver_register(struct tessal_driver* driver) {
  if (!driver->driver_name || !driver->attach || !driver->detach) return -EINVAL;
  mutex_lock(&tessal_lock);
  int err = 0;
  if (find_driver(driver->driver_name)) {
    err = -EBUSY;
  } else {
    driver->next = drivers;
    drivers = driver;
  }
  mutex_unlock(&tessal_lock);
  return err;
}
EXPORT_SYMBOL(tessal_driver_register);

// Devices of the driver are torn down first: their driver is going away.
void tessal_driver_unregister(struct tessal_driver* driver) {
  mutex_lock(&tessal_lock);
  for (auto& slot : devices)
    if (slot.in_use && slot.dev.driver == driver) release_device(&slot);
  for (struct tessal_driver** link = &drivers; *link; link = &(*link)->next) {
    if (*link == driver) {
      *link = driver->next;
      break;
    }
  }
  mutex_unlock(&tessal_lock);
}
EXPORT_SYMBOL(tessal_driver_unregister);

int tessal_alloc_subdevices(struct tessal_device* dev, int n) {
  if (n < 1 || n > tessal_max_subdevices || dev->subdevices) return -EINVAL;
  auto* subdevices = static_cast<struct tessal_subdevice*>(kzalloc(n * sizeof(struct tessal_subdevice), GFP_KERNEL));
  if (!subdevices) return -ENOMEM;
  for (int i = 0; i < n; ++i) subdevices[i].device = dev;
  dev->subdevices = subdevices;
  dev->n_subdevices = n;
  return 0;
}
EXPORT_SYMBOL(tessal_alloc_subdevices);

int __tessal_request_region(struct tessal_device* dev, unsigned long start, unsigned long len) {
  if (!__request_region(&ioport_resource, start, len, dev->board_name, 0)) {
    dev_err(dev->class_dev, "I/O port conflict (%#lx,%lu)\n", start, len);
    return -EIO;
  }
  return 0;
}
EXPORT_SYMBOL(__tessal_request_region);
}

static int tessal_init(void) {
  mutex_init(&tessal_lock);
  tessal_class = class_create(THIS_MODULE, "tessal");
  if (IS_ERR(tessal_class)) return static_cast<int>(PTR_ERR(tessal_class));
  int err = tessal_admin_register(&admin_ops);
  if (err) class_destroy(tessal_class);
  return err;
}

static void tessal_exit(void) {
  tessal_admin_unregister(&admin_ops);
  class_destroy(tessal_class);
}

module_init(tessal_init);
module_exit(tessal_exit);
MODULE_LICENSE("GPL");
