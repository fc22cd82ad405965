// Tessal driver for boards of standalone three-port digital-I/O chips. Each
// chip takes four consecutive I/O ports; the attach options name the base of
// every chip, and the framework's chip library does the port work.
#include <orvik/dev_printk.h>
#include <orvik/errno.h>
#include <orvik/ioport.h>
#include <orvik/module.h>
#include <tessal/tessal.h>
#include <tessal/tessal_triport.h>

namespace {
constexpr unsigned long chip_ports = 4;
}

extern "C" {

int dev_triport_attach(struct tessal_device* dev, struct tessal_attach_config* config) {
  int n = 0;
  while (n < tessal_max_options && config->options[n] != 0) ++n;
  if (n == 0) {
    _dev_warn(dev->class_dev, "no devices specified\n");
    return -EINVAL;
  }

  int err = tessal_alloc_subdevices(dev, n);
  if (err) return err;

  // The options array bounds the walk as well as the subdevice count.
  for (int i = 0; i < dev->n_subdevices && i < tessal_max_options; ++i) {
    struct tessal_subdevice* s = &dev->subdevices[i];
    unsigned long base = static_cast<unsigned int>(config->options[i]);

    if (__tessal_request_region(dev, base, chip_ports)) {
      s->type = tessal_subd_unused;
      continue;
    }
    err = subdev_triport_init(dev, s, nullptr, base);
    if (err) {
      __release_region(&ioport_resource, base, chip_ports);
      s->type = tessal_subd_unused;
      return err;
    }
  }
  return 0;
}

void dev_triport_detach(struct tessal_device* dev) {
  for (int i = 0; i < dev->n_subdevices; ++i) {
    struct tessal_subdevice* s = &dev->subdevices[i];
    if (s->type != tessal_subd_unused) __release_region(&ioport_resource, subdev_triport_regbase(s), chip_ports);
  }
}

struct tessal_driver dev_triport_driver = {
    .next = nullptr,
    .driver_name = "triport",
    .module = THIS_MODULE,
    .attach = dev_triport_attach,
    .detach = dev_triport_detach,
    .auto_attach = nullptr,
    .board_name = nullptr,
    .offset = 0,
    .num_names = 0,
};

int dev_triport_driver_init(void) { return tessal_driver_register(&dev_triport_driver); }

void dev_triport_driver_exit(void) { tessal_driver_unregister(&dev_triport_driver); }
}

module_init(dev_triport_driver_init);
module_exit(dev_triport_driver_exit);
MODULE_LICENSE("GPL");
