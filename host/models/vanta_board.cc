/*
 * Ties the controller model to the port bus and an interrupt line for the board's lifetime.
 */
#include "models/vanta_board.h"

#include "kernel/irq.h"

namespace host {

vanta_board::vanta_board(uint16_t base, unsigned irq, const uint8_t (&station)[6])
    : nic_(station), base_(base), irq_(irq), attached_(attach_ports(base, vanta_nic::port_count, *this)) {
  nic_.on_irq_line = [irq](bool level) { set_irq_level(irq, level); };
}

vanta_board::~vanta_board() {
  // Dropped first, so the controller cannot raise the line again once it is lowered.
  nic_.on_irq_line = nullptr;
  set_irq_level(irq_, false);
  detach_ports(*this);
}

}  // namespace host
