// The framework's library for three-port digital-I/O chips: it sets up a
// subdevice for one chip and does all of that chip's port work.
#pragma once

#include <tessal/tessal.h>

extern "C" {

// Sets s up as 24 digital lines of the chip at iobase, every line an input.
// io must be null (the library's own port access). 0, -22 for a port
// routine, -5 for a chip that does not set up, -12 without memory.
int subdev_triport_init(struct tessal_device* dev, struct tessal_subdevice* s, tessal_io_fn io,
                        unsigned long iobase);
// The chip base that subdev_triport_init gave s.
unsigned long subdev_triport_regbase(struct tessal_subdevice* s);
}
