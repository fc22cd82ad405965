#include <boot/port_io.h>
#include <boot/setup/video_cards.h>

namespace boot {

namespace {

constexpr u8 misc_output_colour = 0x01;
constexpr u16 crtc_colour = 0x3D4;
constexpr u16 crtc_mono = 0x3B4;

}  // namespace

u8 in_idx(u16 port, u8 index) {
  port_io_ops.write_byte(index, port);
  return port_io_ops.read_byte(static_cast<u16>(port + 1));
}

void out_idx(u8 value, u16 port, u8 index) { port_io_ops.write_word(static_cast<u16>(index + value * 256), port); }

u16 vga_crtc_base() {
  return (port_io_ops.read_byte(vga_misc_output_read) & misc_output_colour) ? crtc_colour : crtc_mono;
}

}  // namespace boot
