/*
 * Resolves every port access against the mode word. input_mask turns that word into one direction
 * bit per pin, and read8 uses it to mix driven pins with latched outputs. Writes reach the latch
 * whatever the direction, so a value written to an input port stays hidden from reads.
 */
#include "models/triport_chip.h"

namespace host {

namespace {
constexpr uint8_t mode_set = 0x80;
constexpr uint8_t a_input = 0x10;
constexpr uint8_t c_upper_input = 0x08;
constexpr uint8_t b_input = 0x02;
constexpr uint8_t c_lower_input = 0x01;
}  // namespace

uint8_t triport_chip::input_mask(port which) const {
  switch (which) {
    case port_a:
      return (mode_ & a_input) ? 0xff : 0x00;
    case port_b:
      return (mode_ & b_input) ? 0xff : 0x00;
    case port_c:
      return ((mode_ & c_upper_input) ? 0xf0 : 0x00) | ((mode_ & c_lower_input) ? 0x0f : 0x00);
    case control:
      break;
  }
  return 0;
}

uint8_t triport_chip::read8(uint16_t offset) {
  ++accesses_;
  if (offset >= control) return 0xff;
  port which = static_cast<port>(offset);
  uint8_t inputs = input_mask(which);
  // With the low half of port C as input, pins 0xa5 and latch 0x3c read as 0x35.
  return static_cast<uint8_t>((pins_[which] & inputs) | (latch_[which] & ~inputs));
}

void triport_chip::write8(uint16_t offset, uint8_t value) {
  ++accesses_;
  if (offset < control) {
    latch_[offset] = value;
    return;
  }
  if (offset != control) return;
  if (value & mode_set) {
    mode_ = value;
    ++mode_writes_;
    latch_[port_a] = latch_[port_b] = latch_[port_c] = 0;
    return;
  }
  // Bits 1-3 pick the bit and bit 0 its value: 0x0d sets bit 6.
  uint8_t bit = static_cast<uint8_t>(1u << ((value >> 1) & 7));
  if (value & 1)
    latch_[port_c] |= bit;
  else
    latch_[port_c] &= static_cast<uint8_t>(~bit);
}

}  // namespace host
