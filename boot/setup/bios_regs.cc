/*
 * Gives a BIOS register image a defined start: zeros, the stage's segments and a set carry flag.
 */
#include <boot/setup/bios.h>
#include <boot/setup/stage.h>

namespace boot {

void bios_regs_init(bios_regs* regs) {
  *regs = bios_regs{};
  // Set beforehand so that a BIOS that ignores a call leaves carry on, which reads as failure.
  regs->eflags = flag_carry;
  regs->ds = setup_segment();
  regs->es = setup_segment();
  regs->fs = current_fs();
  regs->gs = current_gs();
}

}  // namespace boot
