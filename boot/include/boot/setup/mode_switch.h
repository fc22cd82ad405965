// The processor instructions of the switch to protected mode, behind a
// link-time seam: the image executes them, host tests record them in
// mode_switch_log and see the final jump as a thrown far_jumped.
#pragma once

#include <boot/setup/setup_gdt.h>
#include <boot/types.h>

#if defined(BOOT_HOSTED)
#include <string>
#include <vector>
#endif

namespace boot {

void interrupts_off();
// Far call to a loader's 16:16 hook (offset in the low half).
void call_loader_hook(u32 hook);
void load_idt(const gdt_pseudo_descriptor* pointer);
void load_gdt(const gdt_pseudo_descriptor* pointer);

// Protection on and a far jump through setup_gdt's code selector into the
// 32-bit trampoline, which loads the flat selectors and the task register,
// makes the stack pointer linear and jumps to entry with ESI = block.
extern "C" [[noreturn]] void pm_far_jump(u32 entry, u32 block);

#if defined(BOOT_HOSTED)
struct far_jumped {
  u32 entry;
  u32 block;
};

struct mode_switch_model {
  // "cli", "hook", "lidt", "lgdt" in the order they happened.
  std::vector<std::string> events;
  // Called with each event, so a test can interleave it with its own trace.
  void (*on_event)(const char* event) = nullptr;
  u32 hook = 0;
  gdt_pseudo_descriptor idt{};
  gdt_pseudo_descriptor gdt{};
};

extern mode_switch_model mode_switch_log;
#endif

}  // namespace boot
