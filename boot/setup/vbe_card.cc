/*
 * Finds and sets display modes through the VESA BIOS calls of interrupt 0x10. The probe reads the
 * controller block and builds a mode list on the setup heap; setting a mode queries it again and,
 * for graphics, describes the frame buffer for the boot parameters. Both use two shared blocks
 * that the BIOS fills, so the probe has to run before a mode is set or the monitor data is read:
 * the controller block it leaves behind supplies the memory size, the capabilities and the
 * version.
 */
#include <boot/setup/bios.h>
#include <boot/setup/far_memory.h>
#include <boot/setup/heap.h>
#include <boot/setup/stage.h>
#include <boot/setup/vbe.h>
#include <boot/setup/video_cards.h>

namespace boot {

vbe_controller_info vbe_info_block;
vbe_mode_block vbe_mode_info;

namespace {

// Added to a VBE number to form the mode id, so numbers below 0x200 fill 0x0200 to 0x03FF: 0x112
// is requested as 0x0312.
constexpr u16 vbe_mode_base = 0x0200;
constexpr u16 mode_list_end = 0xFFFF;
constexpr u16 not_a_vbe_mode = 0xFE00;  // bits 9-15
constexpr u16 linear_frame_buffer = 0x4000;
constexpr u16 vbe_text_mask = 0x15;      // supported, BIOS text output, graphics
// The graphics bit is in the mask but not here, so a graphics mode fails the text test even if the
// BIOS can print in it.
constexpr u16 vbe_text = 0x05;
constexpr u16 vbe_graphics_mask = 0x99;  // supported, colour, graphics, linear
constexpr u8 memory_model_packed_pixel = 4;
constexpr u8 memory_model_direct_colour = 6;
constexpr u32 capability_dac_switchable = 0x1;
constexpr u8 default_palette_width = 6;

// The stage carries no memset or memcmp.
void fill(void* buffer, u8 value, u32 n) {
  u8* bytes = static_cast<u8*>(buffer);
  for (u32 i = 0; i < n; ++i) bytes[i] = value;
}

bool signed_vesa(const vbe_controller_info& info) {
  return info.VbeSignature[0] == 'V' && info.VbeSignature[1] == 'E' && info.VbeSignature[2] == 'S' &&
         info.VbeSignature[3] == 'A';
}

bool is_text(u16 attributes) { return (attributes & vbe_text_mask) == vbe_text; }
bool is_linear_graphics(u16 attributes) { return (attributes & vbe_graphics_mask) == vbe_graphics_mask; }

void vbe_request(bios_regs* regs, u16 function) {
  bios_regs_init(regs);
  regs->eax.x = function;
}

bool vbe_ok(const bios_regs& regs) { return regs.eax.x == vbe_success; }

// Function 4F01h into a cleared vbe_mode_info.
bool read_mode_info(u16 mode) {
  // Fields that a BIOS does not fill in then read as zero and not as those of the mode queried
  // before.
  fill(&vbe_mode_info, 0, sizeof vbe_mode_info);
  bios_regs regs;
  vbe_request(&regs, 0x4F01);
  regs.ecx.x = mode;
  regs.es = far_segment(&vbe_mode_info);
  regs.edi.x = far_offset(&vbe_mode_info);
  bios_call(0x10, &regs, &regs);
  return vbe_ok(regs);
}

// Works on the vbe_mode_info left by the query in vbe_card_set, so no other mode may be queried in
// between.
void describe_frame_buffer() {
  screen_info& screen = setup_boot_params.screen_info;
  const vbe_mode_block& info = vbe_mode_info;
  screen.display_type = display_type_vbe_linear;
  screen.vbe_mode_attributes = info.ModeAttributes;
  screen.fb_line_length = info.BytesPerScanLine;
  screen.fb_width = info.XResolution;
  screen.fb_height = info.YResolution;
  screen.fb_depth = info.BitsPerPixel;
  screen.fb_pages = info.NumberOfImagePages;
  screen.fb_base = info.PhysBasePtr;
  screen.red_size = info.RedMaskSize;
  screen.red_pos = info.RedFieldPosition;
  screen.green_size = info.GreenMaskSize;
  screen.green_pos = info.GreenFieldPosition;
  screen.blue_size = info.BlueMaskSize;
  screen.blue_pos = info.BlueFieldPosition;
  screen.rsvd_size = info.RsvdMaskSize;
  screen.rsvd_pos = info.RsvdFieldPosition;
  // The BIOS counts this in blocks of 64 KiB: 256 stands for 16 MiB.
  screen.fb_size = vbe_info_block.TotalMemory;

  // Palette modes have no colour fields in the pixel, so the sizes give the DAC width instead. It
  // is 6 bits unless the DAC can switch; then 8 are asked for, and the width the BIOS reports back
  // is used.
  if (info.BitsPerPixel <= 8) {
    u8 width = default_palette_width;
    if (vbe_info_block.Capabilities & capability_dac_switchable) {
      bios_regs regs;
      vbe_request(&regs, 0x4F08);
      regs.ebx.l = 0;
      regs.ebx.h = 8;
      bios_call(0x10, &regs, &regs);
      if (vbe_ok(regs)) width = regs.ebx.h;
    }
    screen.red_size = screen.green_size = screen.blue_size = screen.rsvd_size = width;
    screen.red_pos = screen.green_pos = screen.blue_pos = screen.rsvd_pos = 0;
  }

  bios_regs regs;
  vbe_request(&regs, 0x4F0A);
  regs.ebx.l = 0;
  bios_call(0x10, &regs, &regs);
  if (vbe_ok(regs)) {
    screen.vbe_pm_segment = regs.es;
    screen.vbe_pm_offset = regs.edi.x;
  }
}

}  // namespace

s32 vbe_card_probe() {
  video_card& card = video_cards[1];
  // Rounds up to an even address, 0x9001 to 0x9002. The list address is taken before any entry
  // exists, so the first allocation must land exactly there, and nothing else may allocate until
  // the loop ends.
  setup_heap_next = (setup_heap_next + 1) & ~u32{1};
  card.mode_list = static_cast<const video_mode_entry*>(setup_pointer(static_cast<u16>(setup_heap_next)));

  bios_regs regs;
  vbe_request(&regs, 0x4F00);
  regs.es = far_segment(&vbe_info_block);
  regs.edi.x = far_offset(&vbe_info_block);
  bios_call(0x10, &regs, &regs);
  if (!vbe_ok(regs) || !signed_vesa(vbe_info_block) || vbe_info_block.VbeVersion <= 0x0101) {
    return 0;
  }

  // A real-mode far pointer: 0xC0001234 is segment 0xC000, offset 0x1234.
  u16 segment = static_cast<u16>(vbe_info_block.VideoModePtr >> 16);
  u16 offset = static_cast<u16>(vbe_info_block.VideoModePtr);
  s32 added = 0;
  // A list that never ends stops where its segment does.
  for (u32 at = offset; at + 1 < 0x10000; at += 2) {
    u16 mode = far_read_word(segment, static_cast<u16>(at));
    if (mode == mode_list_end) break;
    // A full heap ends the list early but keeps the entries made so far.
    if (setup_heap_free() < static_cast<s32>(sizeof(video_mode_entry))) break;
    if (mode & not_a_vbe_mode) continue;
    if (!read_mode_info(mode)) continue;

    const vbe_mode_block& info = vbe_mode_info;
    u16 depth;
    if (is_text(info.ModeAttributes)) {
      depth = 0;
    } else if (is_linear_graphics(info.ModeAttributes) &&
               (info.MemoryModel == memory_model_packed_pixel || info.MemoryModel == memory_model_direct_colour) &&
               info.NumberOfPlanes == 1) {
      depth = info.BitsPerPixel;
    } else {
      continue;
    }
    auto* entry = static_cast<video_mode_entry*>(setup_heap_alloc(1, sizeof(video_mode_entry)));
    *entry = {static_cast<u16>(mode + vbe_mode_base), info.XResolution, info.YResolution, depth};
    ++added;
  }
  return added;
}

s32 vbe_card_set(const video_mode_entry* entry) {
  // Uses the number alone and queries the mode afresh, so a mode that was never listed can be set
  // too.
  u16 mode = static_cast<u16>(entry->mode_id - vbe_mode_base);
  if (!read_mode_info(mode)) return -1;
  bool graphics;
  if (is_text(vbe_mode_info.ModeAttributes)) {
    graphics = false;
  } else if (is_linear_graphics(vbe_mode_info.ModeAttributes)) {
    graphics = true;
    mode |= linear_frame_buffer;
  } else {
    return -1;
  }

  bios_regs regs;
  vbe_request(&regs, 0x4F02);
  regs.ebx.x = mode;
  bios_call(0x10, &regs, &regs);
  if (!vbe_ok(regs)) return -1;

  // Changed only after the BIOS has accepted the mode, so a failure leaves the earlier state
  // standing.
  graphic_mode = graphics ? 1 : 0;
  if (!graphics) {
    forced_cols = entry->mode_x;
    forced_rows = entry->mode_y;
    restore_screen = 1;
    return 0;
  }
  describe_frame_buffer();
  return 0;
}

void vbe_read_edid() {
  // Filled before any early return, so a reader finds the fill pattern when no data could be
  // fetched.
  fill(&setup_boot_params.edid_info, edid_missing_fill, sizeof setup_boot_params.edid_info);
  if (vbe_info_block.VbeVersion < 0x0200) return;

  bios_regs regs;
  vbe_request(&regs, 0x4F15);  // DDC capabilities
  regs.ebx.l = 0;
  regs.ecx.x = 0;
  regs.es = 0;
  regs.edi.x = 0;
  bios_call(0x10, &regs, &regs);
  if (!vbe_ok(regs)) return;

  // Sets up the registers again, because the first call overwrote them with its results.
  vbe_request(&regs, 0x4F15);  // read block 0 of controller 0
  regs.ebx.l = 1;
  regs.ecx.x = 0;
  regs.edx.x = 0;
  regs.es = far_segment(&setup_boot_params.edid_info);
  regs.edi.x = far_offset(&setup_boot_params.edid_info);
  bios_call(0x10, &regs, nullptr);
}

}  // namespace boot
