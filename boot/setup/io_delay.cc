/*
 * Passes a little time with one write to port 0x80.
 */
#include <boot/port_io.h>
#include <boot/setup/protected_mode.h>

namespace boot {

namespace {

constexpr u16 post_code_port = 0x80;

}  // namespace

void io_delay() { port_io_ops.write_byte(0, post_code_port); }

}  // namespace boot
