/*
 * Models interrupt lines as a table of claimed handlers with a disable depth, a level and a
 * pending flag. A rising level sets the flag, and deliver_pending_irqs, called from here when a
 * level is set or a line becomes enabled, runs the handlers that are due. Claiming the first line
 * also registers an observer that clears lines left behind by an unloaded module.
 */
#include "kernel/irq.h"

#include <orvik/errno.h>
#include <orvik/export.h>
#include <orvik/interrupt.h>

#include <array>
#include <atomic>

#include "kernel/cpu.h"
#include "kernel/faults.h"
#include "loader/module_loader.h"

namespace host {
namespace {

// A depth above 0 keeps the handler from running, while pending remembers a rise until it can run.
// Several rises before that count as one.
struct line {
  irq_handler_t handler = nullptr;
  void* dev_id = nullptr;
  std::string name;
  int depth = 0;
  bool pending = false;
  bool level = false;
  bool running = false;
  unsigned handled = 0, unhandled = 0;
};

std::array<line, irq_lines> lines;
// One processor at a time walks the lines; a delivery point reached on
// another meanwhile leaves its lines to that walk.
std::atomic<bool> delivering{false};

line* find_line(unsigned irq, const char* caller) {
  if (irq < irq_lines) return &lines[irq];
  report_fault(std::string(caller) + " of interrupt line " + std::to_string(irq) + ", which does not exist");
  return nullptr;
}

// A module that goes away with a line still claimed would leave the host
// calling into freed memory.
void release_lines_of(const std::string& module, uintptr_t start, uintptr_t end) {
  for (unsigned irq = 0; irq < irq_lines; ++irq) {
    // Ownership is judged by the handler's address: it belongs to the module if it lies from start
    // up to, but not including, end.
    const auto handler = reinterpret_cast<uintptr_t>(lines[irq].handler);
    if (!lines[irq].handler || handler < start || handler >= end) continue;
    report_fault(module + " unloaded with interrupt line " + std::to_string(irq) + " still claimed");
    lines[irq] = line{};
  }
}

void watch_unloads() {
  static const bool registered = (add_unload_observer(release_lines_of), true);
  (void)registered;
}

}  // namespace

void set_irq_level(unsigned irq, bool level) {
  line* l = find_line(irq, "raising");
  if (!l) return;
  // Only the change from low to high counts; setting a high level again does not make the line
  // pending.
  if (level && !l->level) l->pending = true;
  l->level = level;
  deliver_pending_irqs();
}

void deliver_pending_irqs() {
  // This also covers a handler that raises a line or enables one: the nested call returns at once
  // and the outer walk picks the line up.
  if (delivering.exchange(true)) return;
  // Repeats until a full pass runs nothing, because a handler may have made a line pending that
  // the pass had already gone by.
  for (bool ran = true; ran;) {
    ran = false;
    for (unsigned irq = 0; irq < irq_lines; ++irq) {
      line& l = lines[irq];
      if (!l.pending || !l.handler || l.depth > 0 || l.running || !local_irqs_enabled()) continue;
      // Cleared before the handler runs, so that a new rise during the run is kept and leads to
      // another run.
      l.pending = false;
      l.running = true;
      set_local_irqs(false);
      const irqreturn_t result = l.handler(static_cast<int>(irq), l.dev_id);
      set_local_irqs(true);
      l.running = false;
      ++(result == IRQ_HANDLED ? l.handled : l.unhandled);
      ran = true;
    }
  }
  delivering = false;
}

// An irq outside the table makes at() throw std::out_of_range, unlike the calls that report a
// fault.
irq_line_view irq_line(unsigned irq) {
  const line& l = lines.at(irq);
  return {l.handler != nullptr, l.name, l.depth, l.pending, l.level, l.handled, l.unhandled};
}

}  // namespace host

extern "C" {

int request_irq(unsigned int irq, irq_handler_t handler, unsigned long, const char* name, void* dev_id) {
  if (irq >= host::irq_lines || !handler) return -EINVAL;
  host::watch_unloads();
  host::line& l = host::lines[irq];
  if (l.handler) return -EBUSY;
  l.handler = handler;
  l.dev_id = dev_id;
  l.name = name ? name : "";
  l.depth = 0;
  // A rise from before the claim is dropped, so the new handler first runs on the next rise.
  l.pending = false;
  return 0;
}
EXPORT_SYMBOL(request_irq);

void free_irq(unsigned int irq, void* dev_id) {
  host::line* l = host::find_line(irq, "free_irq");
  if (!l) return;
  if (!l->handler || l->dev_id != dev_id) {
    host::report_fault("free_irq of interrupt line " + std::to_string(irq) + " not claimed with this cookie");
    return;
  }
  // The level belongs to the device side and outlives the claim; without it, a line that stayed
  // high would count as rising again.
  const bool level = l->level;
  *l = host::line{};
  l->level = level;
}
EXPORT_SYMBOL(free_irq);

void disable_irq_nosync(unsigned int irq) {
  if (host::line* l = host::find_line(irq, "disable_irq_nosync")) ++l->depth;
}
EXPORT_SYMBOL(disable_irq_nosync);

void disable_irq(unsigned int irq) {
  host::line* l = host::find_line(irq, "disable_irq");
  if (!l) return;
  // On one processor, waiting for the line's own running handler never ends.
  if (l->running) host::report_fault("disable_irq of interrupt line " + std::to_string(irq) + " from its own handler");
  ++l->depth;
}
EXPORT_SYMBOL(disable_irq);

void enable_irq(unsigned int irq) {
  host::line* l = host::find_line(irq, "enable_irq");
  if (!l) return;
  if (l->depth == 0) {
    host::report_fault("unbalanced enable of interrupt line " + std::to_string(irq));
    return;
  }
  // Disables nest: after two of them the first enable leaves depth 1, and only the second delivers
  // what became pending meanwhile.
  if (--l->depth == 0) host::deliver_pending_irqs();
}
EXPORT_SYMBOL(enable_irq);

}  // extern "C"
