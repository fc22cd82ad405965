/*
 * Carries out the steps on the processor: CLI, a far call to the loader's hook, LIDT and LGDT.
 */
#include <boot/arch/x86.h>
#include <boot/arch/x86_16.h>
#include <boot/setup/mode_switch.h>

namespace boot {

void interrupts_off() { x86::cli(); }
void call_loader_hook(u32 hook) { x86_16::far_call(hook); }
void load_idt(const gdt_pseudo_descriptor* pointer) { x86_16::lidt(pointer); }
void load_gdt(const gdt_pseudo_descriptor* pointer) { x86_16::lgdt(pointer); }

}  // namespace boot
