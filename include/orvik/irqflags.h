// The running processor's interrupt flag. On the machine these are single
// instructions; here they reach the host, which keeps one flag per simulated
// processor.
#pragma once

#define X86_EFLAGS_IF 0x200ul

extern "C" {
void arch_local_irq_disable(void);
void arch_local_irq_enable(void);
// The flags as they were (X86_EFLAGS_IF set when interrupts were on).
unsigned long arch_local_save_flags(void);
unsigned long arch_local_irq_save(void);
void arch_local_irq_restore(unsigned long flags);
}

#define local_irq_disable() arch_local_irq_disable()
#define local_irq_enable() arch_local_irq_enable()
#define local_irq_save(flags) \
  do {                        \
    (flags) = arch_local_irq_save(); \
  } while (0)
#define local_irq_restore(flags) arch_local_irq_restore(flags)
#define irqs_disabled() ((arch_local_save_flags() & X86_EFLAGS_IF) == 0)
