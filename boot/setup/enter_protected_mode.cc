/*
 * Takes the machine from real mode to the 32-bit entry point. Interrupts go off first, since the
 * empty IDT loaded later could serve none; then come A20, the coprocessor reset, the interrupt
 * controllers, the descriptor tables and the jump.
 */
#include <boot/halt.h>
#include <boot/port_io.h>
#include <boot/setup/console.h>
#include <boot/setup/setup_gdt.h>
#include <boot/setup/mode_switch.h>
#include <boot/setup/protected_mode.h>
#include <boot/setup/stage.h>

namespace boot {

namespace {

constexpr u16 cmos_index_port = 0x70;
constexpr u8 cmos_nmi_disable = 0x80;
constexpr u16 coprocessor_busy_port = 0xF0;
constexpr u16 coprocessor_reset_port = 0xF1;
constexpr u16 slave_pic_mask_port = 0xA1;
constexpr u16 master_pic_mask_port = 0x21;
constexpr u8 all_lines_masked = 0xFF;
constexpr u8 all_but_cascade_masked = 0xFB;

const gdt_pseudo_descriptor null_idt{};
gdt_pseudo_descriptor gdt_pointer;

// Physical address of a near object: segment 0x1000 and offset 0x200 give 0x10200.
u32 linear(const void* p) { return u32{setup_segment()} * 16 + far_offset(p); }

void quiet_the_machine() {
  u32 hook = setup_boot_params.protocol_header.loader_hook;
  // The loader's hook replaces both steps below, so interrupts and NMI are its job.
  if (hook != 0) {
    call_loader_hook(hook);
    return;
  }
  interrupts_off();
  port_io_ops.write_byte(cmos_nmi_disable, cmos_index_port);
  io_delay();
}

void out_delayed(u8 value, u16 port) {
  port_io_ops.write_byte(value, port);
  io_delay();
}

}  // namespace

void enter_protected_mode() {
  quiet_the_machine();

  if (open_a20_gate() != 0) {
    setup_print("A20 gate not responding, unable to boot...\n");
    halt_forever();
  }

  out_delayed(0, coprocessor_busy_port);
  out_delayed(0, coprocessor_reset_port);

  out_delayed(all_lines_masked, slave_pic_mask_port);
  // 0xFB leaves only bit 2 open, the line the slave is wired to.
  out_delayed(all_but_cascade_masked, master_pic_mask_port);

  load_idt(&null_idt);
  gdt_pointer.limit = sizeof setup_gdt - 1;
  // LGDT takes a linear base, not an offset in the data segment.
  gdt_pointer.base = linear(setup_gdt);
  load_gdt(&gdt_pointer);

  pm_far_jump(setup_boot_params.protocol_header.entry32_address, linear(&setup_boot_params));
}

}  // namespace boot
