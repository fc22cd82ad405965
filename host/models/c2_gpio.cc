#include "c2_gpio.h"

namespace host {

uint8_t c2_gpio::read8(uint16_t offset) {
  if (offset != 0) return 0xff;
  bool pin;
  if (latch_ & connect)
    pin = target_.data_line();
  else
    pin = (latch_ & drive) && (latch_ & data_out);
  return static_cast<uint8_t>((latch_ & 0x0f) | (pin ? data_in : 0));
}

void c2_gpio::write8(uint16_t offset, uint8_t value) {
  if (offset != 0) return;
  uint8_t before = latch_;
  latch_ = value & 0x0f;
  bool was_connected = before & connect;
  if (was_connected != connected()) ++connection_changes_;
  if (!connected()) {
    if (was_connected) {
      target_.set_host_drive(false);
      target_.set_clock(true);
    }
    return;
  }
  // Data first, so that a bit is on the line before the clock edge that takes it.
  target_.set_host_data(latch_ & data_out);
  target_.set_host_drive(latch_ & drive);
  target_.set_clock(latch_ & clock);
}

}  // namespace host
