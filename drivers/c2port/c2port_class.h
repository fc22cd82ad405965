// The module-wide objects of the C2 port core.
#pragma once

#include <orvik/device.h>
#include <orvik/idr.h>
#include <orvik/spinlock.h>

extern struct device_class* c2port_class;
extern struct idr c2port_idr;
extern spinlock_t c2port_idr_lock;
extern struct bin_attribute bin_attr_flash_data;
extern const struct attribute_group* c2port_groups[];
