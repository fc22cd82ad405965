/*
 * Finds extra text modes by switching the adapter to each candidate in turn. bios_card_probe sets
 * a mode through bios_set_mode, keeps it if the hardware registers show text, and stores its
 * dimensions on the setup heap as the card's mode list. bios_card_set later selects such an entry.
 */
#include <boot/setup/bios.h>
#include <boot/setup/bios_data_area.h>
#include <boot/setup/far_memory.h>
#include <boot/setup/heap.h>
#include <boot/setup/stage.h>
#include <boot/setup/video_cards.h>

namespace boot {

namespace {

constexpr u16 first_tried = 0x0114;
constexpr u16 last_tried = 0x017F;
constexpr u16 bios_mode_base = 0x0100;
constexpr u16 attribute_controller = 0x3C0;
constexpr u16 graphics_controller = 0x3CE;

void set_mode_byte(u8 mode) {
  bios_regs regs;
  bios_regs_init(&regs);
  regs.eax.h = 0x00;
  regs.eax.l = mode;
  bios_call(0x10, &regs, nullptr);
}

// A graphics mode shows in the attribute controller's mode register, the
// graphics controller's miscellaneous register, or a cursor location.
bool text_mode_now(u16 crtc) {
  if (in_idx(attribute_controller, 0x10) & 0x01) return false;
  if (in_idx(graphics_controller, 0x06) & 0x01) return false;
  return in_idx(crtc, 0x0F) == 0;
}

}  // namespace

s32 bios_set_mode(u8 mode) {
  set_mode_byte(mode);
  bios_regs regs;
  bios_regs_init(&regs);
  regs.eax.h = 0x0F;
  bios_call(0x10, &regs, &regs);
  // The screen has been touched whether or not the mode took, so this is set before the outcome is
  // known.
  restore_screen = 1;

  // Bit 7 is not part of the mode number and is dropped before comparing.
  u8 now = regs.eax.l & 0x7F;
  if (now == mode) return 0;
  u8 before = setup_boot_params.screen_info.video_mode_now;
  // The BIOS landed in some other mode, so the recorded one is set again; if it never left that
  // mode, nothing is needed.
  if (now != before) set_mode_byte(before);
  return -1;
}

// Only the low byte goes to the BIOS: 0x0123 selects mode 0x23.
s32 bios_card_set(const video_mode_entry* entry) { return bios_set_mode(static_cast<u8>(entry->mode_id)); }

s32 bios_card_probe() {
  if (video_adapter < 1) return 0;
  u8 remembered = setup_boot_params.screen_info.video_mode_now;
  u16 crtc = vga_crtc_base();
  video_card& card = video_cards[2];
  // Rounds up to an even address, 0x1235 to 0x1236, before the list's start is taken from it.
  setup_heap_next = (setup_heap_next + 1) & ~u32{1};
  // The list starts at the heap's next free byte, so entries must follow one another from here
  // with no other allocation in between.
  card.mode_list = static_cast<const video_mode_entry*>(setup_pointer(static_cast<u16>(setup_heap_next)));

  s32 added = 0;
  for (u16 mode = first_tried; mode <= last_tried; ++mode) {
    if (setup_heap_free() < static_cast<s32>(sizeof(video_mode_entry))) break;
    // Modes already defined are skipped and would otherwise be listed twice.
    if (mode_defined(mode)) continue;
    if (bios_set_mode(static_cast<u8>(mode - bios_mode_base)) != 0) continue;
    if (!text_mode_now(crtc)) continue;
    auto* entry = static_cast<video_mode_entry*>(setup_heap_alloc(1, sizeof(video_mode_entry)));
    *entry = {mode, far_read_word(0, bda_text_columns), static_cast<u16>(far_read_byte(0, bda_last_text_row) + 1), 0};
    ++added;
  }
  // Probing really switched modes, so the one in use at the start is set again.
  bios_set_mode(remembered);
  return added;
}

}  // namespace boot
