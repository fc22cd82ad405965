// Interrupt lines: a driver claims a line for its handler and may hold the
// line off for a while; the host runs the handler when the device raises it.
#pragma once

#include <stdint.h>

typedef int irqreturn_t;
#define IRQ_NONE 0
#define IRQ_HANDLED 1

typedef irqreturn_t (*irq_handler_t)(int irq, void* dev_id);

extern "C" {

// Claims `irq` for `handler`, called with `dev_id`; 0, -EINVAL for a line the
// host does not have, -EBUSY when another driver holds it.
int request_irq(unsigned int irq, irq_handler_t handler, unsigned long flags, const char* name, void* dev_id);
void free_irq(unsigned int irq, void* dev_id);

// Holds the line off, nested; disable_irq also waits until a handler running
// for it has returned.
void disable_irq(unsigned int irq);
void disable_irq_nosync(unsigned int irq);
// Undoes one disable; the last one delivers what the device raised meanwhile.
void enable_irq(unsigned int irq);

}  // extern "C"
