/*
 * Logs the mode switch instead of performing it. The hook and table loads store their operand
 * before record() runs the callback, which can therefore inspect it.
 */
#include <boot/setup/mode_switch.h>

namespace boot {

mode_switch_model mode_switch_log;

namespace {

void record(const char* event) {
  mode_switch_log.events.push_back(event);
  if (mode_switch_log.on_event) mode_switch_log.on_event(event);
}

}  // namespace

void interrupts_off() { record("cli"); }

void call_loader_hook(u32 hook) {
  mode_switch_log.hook = hook;
  record("hook");
}

void load_idt(const gdt_pseudo_descriptor* pointer) {
  mode_switch_log.idt = *pointer;
  record("lidt");
}

void load_gdt(const gdt_pseudo_descriptor* pointer) {
  mode_switch_log.gdt = *pointer;
  record("lgdt");
}

void pm_far_jump(u32 entry, u32 block) {
  record("jump");
  // Throwing leaves the caller for good, as the real jump would.
  throw far_jumped{entry, block};
}

}  // namespace boot
