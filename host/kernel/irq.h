// Host side of the interrupt lines. A device model drives a line's level;
// a rising level makes the line pending, and the host runs its handler, with
// the running processor's interrupts off, as soon as the line is enabled and
// that processor's interrupts are on: within the call that raised it, the
// enable_irq that enables the line, or the call that turns the processor's
// interrupts back on (local enable, the unlock forms that restore them).
#pragma once

#include <string>

namespace host {

constexpr unsigned irq_lines = 16;

void set_irq_level(unsigned irq, bool level);
// Runs the handlers of pending lines that may run now.
void deliver_pending_irqs();

struct irq_line_view {
  bool claimed = false;
  std::string name;
  int disable_depth = 0;
  bool pending = false;
  bool level = false;
  unsigned handled = 0;    // handler runs that returned handled
  unsigned unhandled = 0;  // handler runs that returned not handled
};
irq_line_view irq_line(unsigned irq);

}  // namespace host
