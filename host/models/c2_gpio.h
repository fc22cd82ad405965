// A one-register line adapter in front of a C2 target, as a hardware driver
// sees it through one I/O port. Writing sets the output latch; reading gives
// the latch back with the level of the data pin in bit 4.
//
//   bit 0  C2CK level
//   bit 1  C2D level driven when bit 2 is set
//   bit 2  drive C2D (clear: released)
//   bit 3  lines connected to the target
//   bit 4  C2D pin level (read only)
//
// While the lines are disconnected the target sees its clock at rest and
// its data line released, and the pin reads the adapter's own output.
#pragma once

#include <cstdint>

#include "c2_target.h"
#include "port_device.h"

namespace host {

class c2_gpio : public port_device {
 public:
  static constexpr uint8_t clock = 0x01;
  static constexpr uint8_t data_out = 0x02;
  static constexpr uint8_t drive = 0x04;
  static constexpr uint8_t connect = 0x08;
  static constexpr uint8_t data_in = 0x10;
  static constexpr uint16_t port_count = 1;

  explicit c2_gpio(c2_target& target) : target_(target) {}

  uint8_t read8(uint16_t offset) override;
  void write8(uint16_t offset, uint8_t value) override;

  bool connected() const { return latch_ & connect; }
  // Writes that changed the connect bit.
  unsigned connection_changes() const { return connection_changes_; }

 private:
  c2_target& target_;
  uint8_t latch_ = clock;
  unsigned connection_changes_ = 0;
};

}  // namespace host
