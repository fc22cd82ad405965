// The "c2port" class: registration and removal of ports, module load and
// unload.
#include <orvik/c2port.h>
#include <orvik/dev_printk.h>
#include <orvik/err.h>
#include <orvik/errno.h>
#include <orvik/module.h>
#include <orvik/printk.h>
#include <orvik/slab.h>
#include <orvik/string.h>

#include "c2port_bus.h"
#include "c2port_class.h"

struct device_class* c2port_class;
struct idr c2port_idr;
DEFINE_SPINLOCK(c2port_idr_lock);

// Returns the new port or an error pointer, never null, so callers must test with IS_ERR. A
// failure after the allocation undoes the steps before it.
extern "C" struct c2port_device* c2port_device_register(const char* name,
                                                        struct c2port_hw_ops* ops, void*) {
  if (!ops || !ops->set_access || !ops->set_data_dir || !ops->set_clock || !ops->get_data ||
      !ops->set_data)
    return static_cast<struct c2port_device*>(ERR_PTR(-EINVAL));
  // Offsets beyond 16 bits cannot be sent.
  if (uint32_t{ops->block_size} * ops->blocks_num > C2PORT_FLASH_LIMIT)
    return static_cast<struct c2port_device*>(ERR_PTR(-EINVAL));

  auto* c2dev = static_cast<struct c2port_device*>(kzalloc(sizeof(struct c2port_device), GFP_KERNEL));
  if (!c2dev) return static_cast<struct c2port_device*>(ERR_PTR(-ENOMEM));

  // Memory the id table may need is set aside here, where sleeping is allowed; under the spinlock
  // idr_alloc must not sleep, hence GFP_NOWAIT. With both bounds 0 it gives the lowest free id, 0
  // for the first port.
  idr_preload(GFP_KERNEL);
  spin_lock_irq(&c2port_idr_lock);
  int ret = idr_alloc(&c2port_idr, c2dev, 0, 0, GFP_NOWAIT);
  spin_unlock_irq(&c2port_idr_lock);
  idr_preload_end();
  if (ret < 0) {
    kfree(c2dev);
    return static_cast<struct c2port_device*>(ERR_PTR(ret));
  }
  c2dev->id = ret;

  bin_attr_flash_data.size = static_cast<size_t>(c2port_flash_size(ops));

  // The zeroed allocation supplies the terminator when a long name is cut to C2PORT_NAME_LEN - 1
  // characters.
  strncpy(c2dev->name, name, C2PORT_NAME_LEN - 1);
  c2dev->ops = ops;
  mutex_init(&c2dev->mutex);
  c2dev->access = 0;
  c2dev->flash_access = 0;

  // The attribute files can be used as soon as the device exists, so mutex, ops and flags are set
  // before this call. The port goes along as driver data, where the handlers look for it.
  struct device* dev = device_create(c2port_class, nullptr, 0, c2dev, "c2port%d", c2dev->id);
  if (IS_ERR(dev)) {
    ret = static_cast<int>(PTR_ERR(dev));
    spin_lock_irq(&c2port_idr_lock);
    idr_remove(&c2port_idr, c2dev->id);
    spin_unlock_irq(&c2port_idr_lock);
    kfree(c2dev);
    return static_cast<struct c2port_device*>(ERR_PTR(ret));
  }
  c2dev->dev = dev;

  // Lines disconnected until access is switched on.
  ops->set_access(c2dev, 0);

  dev_info(dev, "C2 port %s added\n", name);
  dev_info(dev, "%s flash has %d blocks x %d bytes (%d bytes total)\n", name, ops->blocks_num,
           ops->block_size, c2port_flash_size(ops));
  return c2dev;
}
EXPORT_SYMBOL(c2port_device_register);

// Null is accepted and does nothing. The port is freed last, because the handlers can reach it
// until its device is gone.
extern "C" void c2port_device_unregister(struct c2port_device* c2dev) {
  if (!c2dev) return;

  dev_info(c2dev->dev, "C2 port %s removed\n", c2dev->name);

  spin_lock_irq(&c2port_idr_lock);
  idr_remove(&c2port_idr, c2dev->id);
  spin_unlock_irq(&c2port_idr_lock);

  device_unregister(c2dev->dev);
  kfree(c2dev);
}
EXPORT_SYMBOL(c2port_device_unregister);

static int __init c2port_init(void) {
  printk(KERN_INFO "Silicon Labs C2 port support v. 0.51.0\n");

  c2port_class = class_create(THIS_MODULE, "c2port");
  if (IS_ERR(c2port_class)) {
    printk(KERN_ERR "c2port: failed to allocate class\n");
    return static_cast<int>(PTR_ERR(c2port_class));
  }
  // Devices created in the class from here on get their attribute files from these groups.
  c2port_class->dev_groups = c2port_groups;
  return 0;
}

static void __exit c2port_exit(void) { class_destroy(c2port_class); }

module_init(c2port_init);
module_exit(c2port_exit);

MODULE_DESCRIPTION("Silicon Labs C2 port support v. 0.51.0");
