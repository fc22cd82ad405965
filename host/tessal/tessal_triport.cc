// Stand-in for the framework's three-port chip library: one subdevice of 24
// digital lines per chip, every line an input after set-up. It drives the
// ports itself; a board's own port routine is not supported.
//
// The parameter fail_base makes set-up of the chip at that base fail with
// -EIO, as a chip library that finds no chip would.
#include <orvik/errno.h>
#include <orvik/export.h>
#include <orvik/io.h>
#include <orvik/module.h>
#include <orvik/moduleparam.h>
#include <orvik/slab.h>
#include <tessal/tessal_triport.h>

namespace {

constexpr unsigned long control_port = 3;
constexpr uint8_t all_inputs = 0x9b;  // basic mode, ports A, B and C inputs

struct chip {
  unsigned long iobase;
};

}  // namespace

static int fail_base = 0;
module_param(fail_base, int, 0);
MODULE_PARM_DESC(fail_base, "I/O base of a chip whose set-up fails");

extern "C" {

int subdev_triport_init(struct tessal_device*, struct tessal_subdevice* s, tessal_io_fn io,
                        unsigned long iobase) {
  if (io) return -EINVAL;
  if (fail_base != 0 && iobase == static_cast<unsigned int>(fail_base)) return -EIO;
  auto* c = static_cast<chip*>(kmalloc(sizeof(chip), GFP_KERNEL));
  if (!c) return -ENOMEM;
  c->iobase = iobase;
  s->private_data = c;
  s->type = tessal_subd_dio;
  s->n_chan = 24;
  s->maxdata = 1;
  outb(all_inputs, iobase + control_port);
  return 0;
}
EXPORT_SYMBOL(subdev_triport_init);

unsigned long subdev_triport_regbase(struct tessal_subdevice* s) {
  return static_cast<const chip*>(s->private_data)->iobase;
}
EXPORT_SYMBOL(subdev_triport_regbase);
}

MODULE_LICENSE("GPL");
