#include <boot/port_io.h>
#include <boot/setup/bios.h>
#include <boot/setup/stage.h>
#include <boot/setup/video_cards.h>

namespace boot {

namespace {

constexpr u8 mono_text_mode = 7;
constexpr u8 colour_text_mode = 3;

constexpr video_mode_entry cga_modes[] = {{0x0F00, 80, 25, 0}};
constexpr video_mode_entry ega_modes[] = {{0x0F00, 80, 25, 0}, {0x0F01, 80, 43, 0}};
constexpr video_mode_entry vga_modes[] = {
    {0x0F00, 80, 25, 0}, {0x0F01, 80, 50, 0}, {0x0F02, 80, 43, 0}, {0x0F03, 80, 28, 0},
    {0x0F05, 80, 30, 0}, {0x0F06, 80, 34, 0}, {0x0F07, 80, 60, 0},
};

struct adapter_modes {
  const char* name;
  const video_mode_entry* modes;
  s32 count;
};

constexpr adapter_modes adapters[] = {
    {"CGA/MDA/HGC", cga_modes, 1},
    {"EGA", ega_modes, 2},
    {"VGA", vga_modes, 7},
};

// int 10h with AX and BX (CX when given); the registers come back in regs.
void video_bios(bios_regs* regs, u16 ax, u16 bx, u16 cx = 0) {
  bios_regs_init(regs);
  regs->eax.x = ax;
  regs->ebx.x = bx;
  regs->ecx.x = cx;
  bios_call(0x10, regs, regs);
}

void video_bios(u16 ax, u16 bx, u16 cx = 0) {
  bios_regs regs;
  video_bios(&regs, ax, bx, cx);
}

}  // namespace

void vga_set_8x8_font() {
  video_bios(0x1112, 0x00);
  video_bios(0x1200, 0x20);
  video_bios(0x1201, 0x34);  // cursor emulation off
  video_bios(0x0100, 0, 0x0607);
}

void vga_set_8x14_font() {
  video_bios(0x1111, 0x00);
  video_bios(0x1201, 0x34);
  video_bios(0x0100, 0, 0x0B0C);
}

void vga_set_480_lines() {
  u16 crtc = vga_crtc_base();
  out_idx(0x0C, crtc, 0x11);  // vertical sync end, registers 0-7 writable
  out_idx(0x0B, crtc, 0x06);  // vertical total
  out_idx(0x3E, crtc, 0x07);  // overflow
  out_idx(0xEA, crtc, 0x10);  // vertical sync start
  out_idx(0xDF, crtc, 0x12);  // vertical display end
  out_idx(0xE7, crtc, 0x15);  // vertical blank start
  out_idx(0x04, crtc, 0x16);  // vertical blank end
  u8 misc = static_cast<u8>((port_io_ops.read_byte(vga_misc_output_read) & 0x0D) | 0xE2);
  port_io_ops.write_byte(misc, vga_misc_output_write);
}

void vga_set_vertical_end(u32 lines) {
  u16 crtc = vga_crtc_base();
  out_idx(0x3E, crtc, 0x07);
  out_idx(static_cast<u8>(lines - 1), crtc, 0x12);
}

s32 vga_card_probe() {
  bios_regs regs;
  video_bios(&regs, 0x1200, 0x0010);
  setup_boot_params.screen_info.ega_info = regs.ebx.x;
  s32 adapter = 0;
  if (regs.ebx.l != 0x10) {
    video_bios(&regs, 0x1A00, 0);
    if (regs.eax.l == 0x1A) {
      adapter = 2;
      setup_boot_params.screen_info.display_type = display_type_vga;
    } else {
      adapter = 1;
    }
  }
  video_adapter = adapter;
  video_card& card = video_cards[0];
  card.card_name = adapters[adapter].name;
  card.mode_list = adapters[adapter].modes;
  return adapters[adapter].count;
}

s32 vga_card_set(const video_mode_entry* entry) {
  bios_regs regs;
  video_bios(&regs, 0x0F00, 0);
  u8 mode = regs.eax.l == mono_text_mode ? mono_text_mode : colour_text_mode;
  video_bios(mode, 0);

  restore_screen = 1;
  forced_cols = entry->mode_x;
  forced_rows = entry->mode_y;

  switch (entry->mode_id) {
    case 0x0F01:
      vga_set_8x8_font();
      break;
    case 0x0F02:
      video_bios(0x1201, 0x30);  // 350 scan lines
      video_bios(0x0003, 0);
      vga_set_8x8_font();
      break;
    case 0x0F03:
      vga_set_8x14_font();
      break;
    case 0x0F05:
      vga_set_480_lines();
      vga_set_vertical_end(480);
      break;
    case 0x0F06:
      vga_set_480_lines();
      vga_set_8x14_font();
      vga_set_vertical_end(476);
      break;
    case 0x0F07:
      vga_set_480_lines();
      vga_set_8x8_font();
      vga_set_vertical_end(480);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace boot
