// The attribute files of a port: identity and geometry, the access and
// flash-access switches, reset, the C2 identifiers, erase and flash data.
// Flag tests before the mutex read the flags without it; messages are
// printed after it is released.
#include <orvik/dev_printk.h>
#include <orvik/errno.h>
#include <orvik/sprintf.h>

#include "c2port_bus.h"
#include "c2port_class.h"

// Registration stores the port as the device's driver data, so a handler gets from device to port
// without a search.
static struct c2port_device* c2port_of(struct device* dev) {
  return static_cast<struct c2port_device*>(dev_get_drvdata(dev));
}

static ssize_t c2port_show_name(struct device* dev, struct device_attribute*, char* buf) {
  return sprintf(buf, "%s\n", c2port_of(dev)->name);
}

static ssize_t c2port_show_flash_blocks_num(struct device* dev, struct device_attribute*, char* buf) {
  return sprintf(buf, "%d\n", c2port_of(dev)->ops->blocks_num);
}

static ssize_t c2port_show_flash_block_size(struct device* dev, struct device_attribute*, char* buf) {
  return sprintf(buf, "%d\n", c2port_of(dev)->ops->block_size);
}

static ssize_t c2port_show_flash_size(struct device* dev, struct device_attribute*, char* buf) {
  return sprintf(buf, "%d\n", c2port_flash_size(c2port_of(dev)->ops));
}

static ssize_t access_show(struct device* dev, struct device_attribute*, char* buf) {
  return sprintf(buf, "%d\n", c2port_of(dev)->access);
}

// A nonzero number switches access on, zero switches it off, and text without a leading number
// gives -EINVAL with the port untouched. Flag and lines change under one hold of the mutex, so no
// other handler's transfer runs in between.
static ssize_t access_store(struct device* dev, struct device_attribute*, const char* buf,
                            size_t count) {
  struct c2port_device* c2dev = c2port_of(dev);
  int status;
  if (sscanf(buf, "%d", &status) != 1) return -EINVAL;

  mutex_lock(&c2dev->mutex);
  // The double negation folds the number to 0 or 1, so 5 and -1 both read back as 1.
  c2dev->access = !!status;
  if (c2dev->access) {
    // Clock at rest high, lines connected, data line released.
    c2dev->ops->set_clock(c2dev, 1);
    c2dev->ops->set_access(c2dev, 1);
    c2dev->ops->set_data_dir(c2dev, 1);
  } else {
    c2dev->ops->set_access(c2dev, 0);
  }
  mutex_unlock(&c2dev->mutex);
  return static_cast<ssize_t>(count);
}

// The written text is ignored: a write of any content resets the target and reports its whole
// count as used.
static ssize_t c2port_store_reset(struct device* dev, struct device_attribute*, const char*,
                                  size_t count) {
  struct c2port_device* c2dev = c2port_of(dev);
  if (!c2dev->access) return -EBUSY;

  mutex_lock(&c2dev->mutex);
  c2port_reset_pulse(c2dev);
  // After a reset the target needs the programming sequence again, so erase and flash data must
  // give -EBUSY until flash_access is written once more.
  c2dev->flash_access = 0;
  mutex_unlock(&c2dev->mutex);
  return static_cast<ssize_t>(count);
}

// Shared by dev_id and rev_id. The register address and its value travel in two frames, and the
// mutex spans both; otherwise another handler's address could come between them and the value
// would belong to that register.
static ssize_t c2port_show_register(struct device* dev, char* buf, uint8_t reg) {
  struct c2port_device* c2dev = c2port_of(dev);
  if (!c2dev->access) return -EBUSY;

  uint8_t value;
  mutex_lock(&c2dev->mutex);
  int ret = c2port_read_register(c2dev, reg, &value);
  mutex_unlock(&c2dev->mutex);
  if (ret < 0) {
    dev_err(dev, "cannot read from %s\n", c2dev->name);
    return ret;
  }
  // The output is decimal: an identifier of 0x16 prints as 22.
  return sprintf(buf, "%d\n", value);
}

static ssize_t c2port_show_dev_id(struct device* dev, struct device_attribute*, char* buf) {
  return c2port_show_register(dev, buf, C2PORT_DEVICEID);
}

static ssize_t c2port_show_rev_id(struct device* dev, struct device_attribute*, char* buf) {
  return c2port_show_register(dev, buf, C2PORT_REVID);
}

static ssize_t c2port_show_flash_access(struct device* dev, struct device_attribute*, char* buf) {
  return sprintf(buf, "%d\n", c2port_of(dev)->flash_access);
}

// A nonzero number runs the enable sequence, some 25 ms of busy waiting with the mutex held, and
// does so again on each such write. Zero only clears the flag and sends the target nothing.
static ssize_t c2port_store_flash_access(struct device* dev, struct device_attribute*,
                                         const char* buf, size_t count) {
  struct c2port_device* c2dev = c2port_of(dev);
  int status;
  if (sscanf(buf, "%d", &status) != 1) return -EINVAL;

  mutex_lock(&c2dev->mutex);
  int ret = 0;
  // Tested under the mutex, so access cannot be switched off between the test and the sequence.
  if (!c2dev->access) {
    ret = -EBUSY;
  } else {
    // The flag is set before the sequence runs and stays set if it fails.
    c2dev->flash_access = !!status;
    if (c2dev->flash_access) ret = c2port_enable_flash_programming(c2dev);
  }
  mutex_unlock(&c2dev->mutex);
  if (ret < 0) {
    dev_err(dev, "cannot enable %s flash programming\n", c2dev->name);
    return ret;
  }
  return static_cast<ssize_t>(count);
}

// Erases the whole device, whatever text is written. Success means that the target accepted both
// the command and, after the arming bytes, the erase itself.
static ssize_t c2port_store_flash_erase(struct device* dev, struct device_attribute*, const char*,
                                        size_t count) {
  struct c2port_device* c2dev = c2port_of(dev);
  if (!c2dev->access || !c2dev->flash_access) return -EBUSY;

  mutex_lock(&c2dev->mutex);
  int ret = c2port_erase_device(c2dev);
  mutex_unlock(&c2dev->mutex);
  if (ret < 0) {
    dev_err(dev, "cannot erase %s flash\n", c2dev->name);
    return ret;
  }
  return static_cast<ssize_t>(count);
}

// One call moves at most 128 bytes, fewer at the end of the flash, and returns the number moved; a
// caller wanting more comes back with a higher offset. At or past the end it returns 0 and leaves
// the bus alone.
static ssize_t c2port_read_flash_data(struct file*, struct kobject* kobj, struct bin_attribute*,
                                      char* buffer, loff_t offset, size_t count) {
  struct device* dev = kobj_to_dev(kobj);
  struct c2port_device* c2dev = c2port_of(dev);
  if (!c2dev->access || !c2dev->flash_access) return -EBUSY;

  mutex_lock(&c2dev->mutex);
  ssize_t ret = c2port_read_block(c2dev, buffer, offset, count);
  mutex_unlock(&c2dev->mutex);
  if (ret < 0) dev_err(dev, "cannot read %s flash\n", c2dev->name);
  return ret;
}

// Bounded like the read, except that an offset at or past the end gives -EINVAL. After another
// failure, part of the block may already have been sent.
static ssize_t c2port_write_flash_data(struct file*, struct kobject* kobj, struct bin_attribute*,
                                       char* buffer, loff_t offset, size_t count) {
  struct device* dev = kobj_to_dev(kobj);
  struct c2port_device* c2dev = c2port_of(dev);
  if (!c2dev->access || !c2dev->flash_access) return -EBUSY;

  mutex_lock(&c2dev->mutex);
  ssize_t ret = c2port_write_block(c2dev, buffer, offset, count);
  mutex_unlock(&c2dev->mutex);
  if (ret < 0) dev_err(dev, "cannot write %s flash\n", c2dev->name);
  return ret;
}

// Modes and handlers go together: the 0444 files have no store handler, and the 0200 ones, reset
// and flash_erase, have no show handler.
static struct device_attribute dev_attr_name = {{"name", 0444}, c2port_show_name, nullptr};
static struct device_attribute dev_attr_flash_blocks_num = {
    {"flash_blocks_num", 0444}, c2port_show_flash_blocks_num, nullptr};
static struct device_attribute dev_attr_flash_block_size = {
    {"flash_block_size", 0444}, c2port_show_flash_block_size, nullptr};
static struct device_attribute dev_attr_flash_size = {
    {"flash_size", 0444}, c2port_show_flash_size, nullptr};
static struct device_attribute dev_attr_access = {{"access", 0644}, access_show, access_store};
static struct device_attribute dev_attr_reset = {{"reset", 0200}, nullptr, c2port_store_reset};
static struct device_attribute dev_attr_dev_id = {{"dev_id", 0444}, c2port_show_dev_id, nullptr};
static struct device_attribute dev_attr_rev_id = {{"rev_id", 0444}, c2port_show_rev_id, nullptr};
static struct device_attribute dev_attr_flash_access = {
    {"flash_access", 0644}, c2port_show_flash_access, c2port_store_flash_access};
static struct device_attribute dev_attr_flash_erase = {
    {"flash_erase", 0200}, nullptr, c2port_store_flash_erase};

// Its size is set at each registration, just before the port's device is
// created.
struct bin_attribute bin_attr_flash_data = {
    {"flash_data", 0644}, 0, nullptr, c2port_read_flash_data, c2port_write_flash_data};

// The null entry ends the list, so a new attribute goes before it.
static struct attribute* c2port_attrs[] = {
    &dev_attr_name.attr,       &dev_attr_flash_blocks_num.attr, &dev_attr_flash_block_size.attr,
    &dev_attr_flash_size.attr, &dev_attr_access.attr,           &dev_attr_reset.attr,
    &dev_attr_dev_id.attr,     &dev_attr_rev_id.attr,           &dev_attr_flash_access.attr,
    &dev_attr_flash_erase.attr, nullptr};

static struct bin_attribute* c2port_bin_attrs[] = {&bin_attr_flash_data, nullptr};

static const struct attribute_group c2port_group = {nullptr, c2port_attrs, c2port_bin_attrs};

// c2port_init hands this list to the class, which gives the files to each port's device.
const struct attribute_group* c2port_groups[] = {&c2port_group, nullptr};
