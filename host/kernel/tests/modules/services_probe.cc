// Reaches each kernel service the way module code does, through the
// interface headers and their inline parts; the tests call these exports.
#include <orvik/delay.h>
#include <orvik/dev_printk.h>
#include <orvik/dynamic_debug.h>
#include <orvik/interrupt.h>
#include <orvik/io.h>
#include <orvik/irqflags.h>
#include <orvik/jiffies.h>
#include <orvik/module.h>
#include <orvik/mutex.h>
#include <orvik/netdev_printk.h>
#include <orvik/percpu.h>
#include <orvik/printk.h>
#include <orvik/sched.h>
#include <orvik/slab.h>
#include <orvik/spinlock.h>

// 1: keep a block past unload; 2: keep a per-processor area.
static int leak = 0;
module_param(leak, int, 0);

// Non-zero: the load routine fails with this error after the leak above.
static int fail = 0;
module_param(fail, int, 0);

static void* kept;

// The interrupt window: probe_irq_window counts its steps, the handler notes
// the step it came in and takes the lock the window holds, as a driver's
// handler takes the lock its other paths hold with interrupts off.
static int window_step;
static int handler_step;
static spinlock_t window_lock;

static irqreturn_t window_handler(int, void*) {
  handler_step = window_step;
  spin_lock(&window_lock);
  spin_unlock(&window_lock);
  return IRQ_HANDLED;
}

struct probe_counter {
  unsigned long long packets;
  unsigned int sequence;
};

extern "C" {

void* probe_kmalloc(size_t size, gfp_t flags) { return kmalloc(size, flags); }
void* probe_kzalloc(size_t size) { return kzalloc(size, GFP_KERNEL); }
void probe_kfree(void* block) { kfree(block); }

void probe_lock(spinlock_t* lock) { spin_lock(lock); }
void probe_unlock(spinlock_t* lock) { spin_unlock(lock); }
void probe_lock_irq(spinlock_t* lock) { spin_lock_irq(lock); }
void probe_unlock_irq(spinlock_t* lock) { spin_unlock_irq(lock); }
unsigned long probe_lock_irqsave(spinlock_t* lock) {
  unsigned long flags;
  spin_lock_irqsave(lock, flags);
  return flags;
}
void probe_unlock_irqrestore(spinlock_t* lock, unsigned long flags) {
  spin_unlock_irqrestore(lock, flags);
}
int probe_request_window_irq(unsigned int irq) {
  return request_irq(irq, window_handler, 0, "probe_window", &window_step);
}
void probe_free_window_irq(unsigned int irq) { free_irq(irq, &window_step); }

// Step 1: interrupts off in the way `form` names; `raise` makes the line
// rise there. Step 2: the form's way back on (for a lock taken with
// interrupts already off, its restore; step 3 is then the local enable).
// Step 4: back in the window. Returns the step the handler ran in, 0 if it
// did not run.
int probe_irq_window(int form, void (*raise)(void)) {
  unsigned long flags = 0;
  handler_step = 0;
  window_step = 1;
  switch (form) {
    case 0: spin_lock_irqsave(&window_lock, flags); break;
    case 1: spin_lock_irq(&window_lock); break;
    case 2: local_irq_disable(); break;
    case 3: local_irq_save(flags); break;
    default:  // a lock taken with interrupts already off: its restore keeps them off
      local_irq_disable();
      spin_lock_irqsave(&window_lock, flags);
      break;
  }
  raise();
  window_step = 2;
  switch (form) {
    case 0: spin_unlock_irqrestore(&window_lock, flags); break;
    case 1: spin_unlock_irq(&window_lock); break;
    case 2: local_irq_enable(); break;
    case 3: local_irq_restore(flags); break;
    default:
      spin_unlock_irqrestore(&window_lock, flags);
      window_step = 3;
      local_irq_enable();
      break;
  }
  window_step = 4;
  return handler_step;
}

void probe_irq_disable(void) { local_irq_disable(); }
void probe_irq_enable(void) { local_irq_enable(); }
int probe_irqs_disabled(void) { return irqs_disabled(); }

static struct mutex probe_mutex;
void probe_mutex_init(void) { mutex_init(&probe_mutex); }
const char* probe_mutex_name(void) { return probe_mutex.name; }
void probe_mutex_lock(void) { mutex_lock(&probe_mutex); }
void probe_mutex_unlock(void) { mutex_unlock(&probe_mutex); }

struct probe_counter* probe_percpu_alloc(void) {
  return (struct probe_counter*)__alloc_percpu_gfp(sizeof(struct probe_counter), 16, GFP_KERNEL);
}
void probe_percpu_free(struct probe_counter* area) { free_percpu(area); }
void probe_percpu_count(struct probe_counter* area) {
  struct probe_counter* mine = this_cpu_ptr(area);
  ++mine->sequence;
  ++mine->packets;
  ++mine->sequence;
}
unsigned long long probe_percpu_total(struct probe_counter* area, unsigned int* processors) {
  unsigned long long total = 0;
  unsigned int cpu;
  *processors = 0;
  for_each_possible_cpu(cpu) {
    total += per_cpu_ptr(area, cpu)->packets;
    ++*processors;
  }
  return total;
}

void probe_udelay_25(void) { udelay(25); }
void probe_udelay(unsigned long microseconds) { udelay(microseconds); }
unsigned long probe_jiffies(void) { return jiffies; }
void probe_cond_resched(void) { cond_resched(); }
void probe_preempt_section(void) {
  preempt_disable();
  preempt_enable();
}

void probe_debug(const struct net_device* dev, int value) {
  dynamic_netdev_dbg(dev, "probe value %d\n", value);
}
void probe_debug_other(const struct net_device* dev) { dynamic_netdev_dbg(dev, "other site\n"); }
void probe_printers(const struct device* dev, const struct net_device* net) {
  dev_err(dev, "dev error %d\n", 3);
  dev_warn(dev, "dev warning\n");
  dev_info(dev, "dev info\n");
  netdev_err(net, "net error %s\n", "x");
  netdev_warn(net, "net warning\n");
  netdev_notice(net, "net notice\n");
}

uint8_t probe_inb(unsigned long port) { return inb(port); }
uint16_t probe_inw(unsigned long port) { return inw(port); }
void probe_outb(uint8_t value, unsigned long port) { outb(value, port); }
void probe_outw(uint16_t value, unsigned long port) { outw(value, port); }
void probe_insw(unsigned long port, void* buffer, unsigned long count) { insw(port, buffer, count); }
void probe_outsb(unsigned long port, const void* buffer, unsigned long count) {
  outsb(port, buffer, count);
}
}

EXPORT_SYMBOL(probe_kmalloc);
EXPORT_SYMBOL(probe_kzalloc);
EXPORT_SYMBOL(probe_kfree);
EXPORT_SYMBOL(probe_lock);
EXPORT_SYMBOL(probe_unlock);
EXPORT_SYMBOL(probe_lock_irq);
EXPORT_SYMBOL(probe_unlock_irq);
EXPORT_SYMBOL(probe_lock_irqsave);
EXPORT_SYMBOL(probe_unlock_irqrestore);
EXPORT_SYMBOL(probe_request_window_irq);
EXPORT_SYMBOL(probe_free_window_irq);
EXPORT_SYMBOL(probe_irq_window);
EXPORT_SYMBOL(probe_irq_disable);
EXPORT_SYMBOL(probe_irq_enable);
EXPORT_SYMBOL(probe_irqs_disabled);
EXPORT_SYMBOL(probe_mutex_init);
EXPORT_SYMBOL(probe_mutex_name);
EXPORT_SYMBOL(probe_mutex_lock);
EXPORT_SYMBOL(probe_mutex_unlock);
EXPORT_SYMBOL(probe_percpu_alloc);
EXPORT_SYMBOL(probe_percpu_free);
EXPORT_SYMBOL(probe_percpu_count);
EXPORT_SYMBOL(probe_percpu_total);
EXPORT_SYMBOL(probe_udelay_25);
EXPORT_SYMBOL(probe_udelay);
EXPORT_SYMBOL(probe_jiffies);
EXPORT_SYMBOL(probe_cond_resched);
EXPORT_SYMBOL(probe_preempt_section);
EXPORT_SYMBOL(probe_debug);
EXPORT_SYMBOL(probe_debug_other);
EXPORT_SYMBOL(probe_printers);
EXPORT_SYMBOL(probe_inb);
EXPORT_SYMBOL(probe_inw);
EXPORT_SYMBOL(probe_outb);
EXPORT_SYMBOL(probe_outw);
EXPORT_SYMBOL(probe_insw);
EXPORT_SYMBOL(probe_outsb);

static int __init probe_init(void) {
  if (leak == 1) kept = kmalloc(100, GFP_KERNEL);
  if (leak == 2) kept = __alloc_percpu_gfp(24, 8, GFP_KERNEL);
  return fail;
}

static void __exit probe_exit(void) {}

module_init(probe_init);
module_exit(probe_exit);
