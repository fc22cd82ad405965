#include <boot/setup/video_cards.h>

namespace boot {

video_card video_cards[video_card_count] = {
    {nullptr, vga_card_set, vga_card_probe, nullptr, 0, 0, 0, 0},
    {"VESA", vbe_card_set, vbe_card_probe, nullptr, 0, 0, 0x0200, 0x0200},
    {"BIOS", bios_card_set, bios_card_probe, nullptr, 0, 1, 0x0100, 0x0080},
};

s32 video_adapter;
s32 forced_cols;
s32 forced_rows;
s32 graphic_mode;
s32 restore_screen;

s32 mode_defined(u16 mode) {
  for (const video_card& card : video_cards) {
    for (s32 i = 0; i < card.mode_count; ++i) {
      if (card.mode_list[i].mode_id == mode) return 1;
    }
  }
  return 0;
}

}  // namespace boot
