/*
 * Wraps the x86 port instructions as functions and defines port_io_ops, the table through which
 * ports are reached.
 */
#include <boot/arch/x86.h>
#include <boot/port_io.h>

namespace boot {

port_io_routines port_io_ops;

u8 port_read_byte(u16 port) { return x86::inb(port); }
void port_write_byte(u8 value, u16 port) { x86::outb(value, port); }
void port_write_word(u16 value, u16 port) { x86::outw(value, port); }

}  // namespace boot
