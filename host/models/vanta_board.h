// The test board in the host: a controller model on the port bus at a base
// and on an interrupt line.
#pragma once

#include "models/port_device.h"
#include "models/vanta_nic.h"

namespace host {

class vanta_board final : public port_device {
 public:
  vanta_board(uint16_t base, unsigned irq, const uint8_t (&station)[6]);
  ~vanta_board() override;
  vanta_board(const vanta_board&) = delete;
  vanta_board& operator=(const vanta_board&) = delete;

  vanta_nic& nic() { return nic_; }
  bool attached() const { return attached_; }
  uint16_t base() const { return base_; }
  unsigned irq() const { return irq_; }

  uint8_t read8(uint16_t offset) override { return nic_.read(offset); }
  void write8(uint16_t offset, uint8_t value) override { nic_.write(offset, value); }
  uint16_t read16(uint16_t offset) override { return nic_.read_word(offset); }
  void write16(uint16_t offset, uint16_t value) override { nic_.write_word(offset, value); }

 private:
  vanta_nic nic_;
  uint16_t base_;
  unsigned irq_;
  bool attached_;
};

}  // namespace host
