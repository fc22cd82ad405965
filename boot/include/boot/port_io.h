// Port access of the 32-bit decompressor. Every port read or write goes
// through port_io_ops: decompressor_main fills it with the routines below, the
// UEFI road leaves it empty, and host tests put recording fakes in it.
#pragma once

#include <boot/types.h>

namespace boot {

struct port_io_routines {
  u8 (*read_byte)(u16 port);
  void (*write_byte)(u8 value, u16 port);
  void (*write_word)(u16 value, u16 port);
};

extern port_io_routines port_io_ops;

u8 port_read_byte(u16 port);
void port_write_byte(u8 value, u16 port);
void port_write_word(u16 value, u16 port);

}  // namespace boot
