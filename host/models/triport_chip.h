// Model of a three-port digital-I/O chip (programmable peripheral interface):
// ports A, B and C and a control register at four consecutive I/O ports.
//
// Only the basic I/O mode is modelled. A mode word (bit 7 set) chooses the
// direction of port A, port B and each half of port C and clears every output
// latch; a word with bit 7 clear sets or clears one bit of port C. A port
// programmed as input reads the pins the test drives, an output reads back its
// latch. Nothing drives the bus on a read of the control register.
#pragma once

#include <cstdint>

#include "models/port_device.h"

namespace host {

class triport_chip : public port_device {
 public:
  static constexpr uint16_t port_count = 4;
  enum port : uint16_t { port_a = 0, port_b = 1, port_c = 2, control = 3 };
  static constexpr uint8_t reset_mode = 0x9b;  // every port an input

  uint8_t read8(uint16_t offset) override;
  void write8(uint16_t offset, uint8_t value) override;

  void drive_pins(port which, uint8_t value) { pins_[which] = value; }
  uint8_t latch(port which) const { return latch_[which]; }
  uint8_t mode() const { return mode_; }
  unsigned mode_writes() const { return mode_writes_; }
  // Reads and writes of any of the four ports since the chip was made.
  unsigned accesses() const { return accesses_; }

 private:
  // Bits of port `which` that are inputs under the current mode word.
  uint8_t input_mask(port which) const;

  uint8_t mode_ = reset_mode;
  uint8_t latch_[3] = {};
  uint8_t pins_[3] = {};
  unsigned mode_writes_ = 0;
  unsigned accesses_ = 0;
};

}  // namespace host
