/*
 * Runs the probe and set functions of the VGA, VBE and BIOS mode cards against a fake video BIOS,
 * then checks the mode lists, the requests sent, the registers written and the fields left in
 * screen_info. A test shapes model and vga, calls a probe or set function, and reads back
 * bios.requests, vga.writes or the stage's globals. Table tests call SetUp again for each case
 * because it resets that shared state, so whatever a case changes must come after it. Mode ids
 * tell their source: 0x0F00 and up for VGA, the VBE number plus 0x0200, or the BIOS mode plus
 * 0x0100.
 */
#include <boot/setup/heap.h>

#include "video_fixture.h"

namespace boot::testing {
namespace {

using VideoCardTest = VideoTest;

// Stores the count as well as returning it, because entries_of reads mode_count to know how far
// mode_list goes. Card 0 is VGA, 1 is VBE and 2 the BIOS modes. Card 0 has to be probed before
// card 2, which depends on the adapter type found there.
s32 probe(u32 card) { return video_cards[card].mode_count = video_cards[card].probe_modes(); }

TEST_F(VideoCardTest, VgaProbeListsTheAdaptersModes) {
  using list = std::vector<std::array<u16, 4>>;
  struct {
    s32 adapter;
    const char* name;
    u8 display_type;
    list modes;
  } cases[] = {
      {0, "CGA/MDA/HGC", 0, {{0x0F00, 80, 25, 0}}},
      {1, "EGA", 0, {{0x0F00, 80, 25, 0}, {0x0F01, 80, 43, 0}}},
      {2,
       "VGA",
       1,
       {{0x0F00, 80, 25, 0},
        {0x0F01, 80, 50, 0},
        {0x0F02, 80, 43, 0},
        {0x0F03, 80, 28, 0},
        {0x0F05, 80, 30, 0},
        {0x0F06, 80, 34, 0},
        {0x0F07, 80, 60, 0}}},
  };
  for (const auto& c : cases) {
    SetUp();
    model.adapter = c.adapter;
    EXPECT_EQ(probe(0), static_cast<s32>(c.modes.size())) << c.name;
    EXPECT_EQ(video_adapter, c.adapter);
    EXPECT_STREQ(video_cards[0].card_name, c.name);
    EXPECT_EQ(entries_of(video_cards[0]), c.modes) << c.name;
    EXPECT_EQ(setup_boot_params.screen_info.display_type, c.display_type) << c.name;
    // For adapter 0 the fake leaves BX as it was asked, so the stored value is the request's own
    // 0x10; EGA and VGA get the model's 0x0003.
    EXPECT_EQ(setup_boot_params.screen_info.ega_info, c.adapter == 0 ? 0x0010 : 0x0003) << c.name;
  }
}

// int 10h requests as (AX, BX, CX) after the mode set that starts every VGA set.
using video_request = std::array<u16, 3>;

std::vector<video_request> requests_after_mode_set() {
  std::vector<video_request> out;
  bool started = false;
  for (const bios_request& r : bios.requests) {
    if (r.vector != 0x10) continue;
    // Tested before the flag is raised, so the first mode set stays out of the result, while a
    // second one, as in the 43-row case, is kept.
    if (started) out.push_back({r.regs.eax.x, r.regs.ebx.x, r.regs.ecx.x});
    if (r.regs.eax.h == 0x00) started = true;
  }
  return out;
}

TEST_F(VideoCardTest, VgaSetProgramsFontsAndScanLinesPerMode) {
  const std::vector<video_request> font8x8 = {{0x1112, 0, 0}, {0x1200, 0x20, 0}, {0x1201, 0x34, 0}, {0x0100, 0, 0x0607}};
  const std::vector<video_request> font8x14 = {{0x1111, 0, 0}, {0x1201, 0x34, 0}, {0x0100, 0, 0x0B0C}};
  // Index 0x11 has to come first: its bit 7 write-protects CRTC registers 0 to 7, and 0x0C clears
  // that bit before 0x06 and 0x07 are written.
  const std::vector<std::pair<u8, u8>> lines480 = {{0x11, 0x0C}, {0x06, 0x0B}, {0x07, 0x3E}, {0x10, 0xEA},
                                                   {0x12, 0xDF}, {0x15, 0xE7}, {0x16, 0x04}};
  auto then = [](std::vector<std::pair<u8, u8>> a, std::vector<std::pair<u8, u8>> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The scan line choice takes effect only at the next mode set, so mode 3 is set a second time
  // and the font is loaded after it. 350 lines of 8-line characters give 43 full rows.
  std::vector<video_request> ega43 = {{0x1201, 0x30, 0}, {0x0003, 0, 0}};
  ega43.insert(ega43.end(), font8x8.begin(), font8x8.end());
  struct {
    u16 mode_id;
    std::vector<video_request> requests;
    std::vector<std::pair<u8, u8>> crtc;
  } cases[] = {
      {0x0F00, {}, {}},
      {0x0F01, font8x8, {}},
      {0x0F02, ega43, {}},
      {0x0F03, font8x14, {}},
      {0x0F04, {}, {}},
      {0x0F05, {}, then(lines480, {{0x07, 0x3E}, {0x12, 0xDF}})},
      {0x0F06, font8x14, then(lines480, {{0x07, 0x3E}, {0x12, 0xDB}})},
      {0x0F07, font8x8, then(lines480, {{0x07, 0x3E}, {0x12, 0xDF}})},
      {0x1234, {}, {}},
  };
  for (const auto& c : cases) {
    SetUp();
    vga.misc_output = 0x27;
    // The same 80x43 goes with every id, so the forced size checked below can only come from the
    // entry and not from a table keyed by mode_id.
    video_mode_entry entry{c.mode_id, 80, 43, 0};
    EXPECT_EQ(vga_card_set(&entry), 0);
    EXPECT_EQ(modes_set().front(), 3) << std::hex << c.mode_id;
    EXPECT_EQ(requests_after_mode_set(), c.requests) << std::hex << c.mode_id;
    EXPECT_EQ(vga.indexed_writes(0x3D4), c.crtc) << std::hex << c.mode_id;
    bool tall = !c.crtc.empty();
    // 0x27 and 0xE7 differ only in bits 6 and 7, the sync polarities.
    EXPECT_EQ(vga.misc_output, tall ? 0xE7 : 0x27) << "480 lines keep the clock and I/O bits" << std::hex << c.mode_id;
    EXPECT_EQ(restore_screen, 1);
    EXPECT_EQ(forced_cols, 80);
    EXPECT_EQ(forced_rows, 43);
  }
}

// Bit 0 of the misc output register selects the CRTC ports. With it clear, the writes must go to
// 0x3B4: seven for 480 lines plus the two that set the last line.
TEST_F(VideoCardTest, VgaSetKeepsMonochromeAndFindsTheMonoCrtc) {
  model.mode = 7;
  vga.misc_output = 0x00;
  video_mode_entry entry{0x0F05, 80, 30, 0};
  vga_card_set(&entry);
  EXPECT_EQ(modes_set(), std::vector<u8>{7});
  EXPECT_EQ(vga.indexed_writes(0x3D4).size(), 0u);
  EXPECT_EQ(vga.indexed_writes(0x3B4).size(), 9u);
}

// The VBE list of a test: mode number, its block (absent: 4F01h fails).
struct vbe_case {
  std::vector<u16> numbers;
  std::map<u16, vbe_mode_block> modes;
};

// The version has to be above 0x0101, so 0x0102 is the lowest that lists the mode. When a case is
// refused, the single request counted is 4F00h itself.
TEST_F(VideoCardTest, VbeProbeNeedsTheSignatureAndVersionAbove0101) {
  struct {
    bool present;
    std::array<u8, 4> signature;
    u16 version;
    s32 listed;
  } cases[] = {
      {false, {'V', 'E', 'S', 'A'}, 0x0300, 0}, {true, {'V', 'B', 'E', '2'}, 0x0300, 0},
      {true, {'V', 'E', 'S', 'A'}, 0x0100, 0},  {true, {'V', 'E', 'S', 'A'}, 0x0101, 0},
      {true, {'V', 'E', 'S', 'A'}, 0x0102, 1},  {true, {'V', 'E', 'S', 'A'}, 0x0200, 1},
  };
  for (const auto& c : cases) {
    SetUp();
    model.vbe = c.present;
    model.signature = c.signature;
    model.vbe_version = c.version;
    model.mode_numbers = {0x101};
    model.modes[0x101] = linear_mode(640, 480, 8, 4);
    EXPECT_EQ(probe(1), c.listed) << std::hex << c.version;
    if (c.listed == 0) {
      EXPECT_EQ(calls_to(0x10, 0x4F).size(), 1u) << "no mode asked about";
    }
  }
}

TEST_F(VideoCardTest, VbeProbeSkipsWhatIsNoTextOrLinearColourMode) {
  model.vbe = true;
  auto with = [](vbe_mode_block block, auto change) {
    change(block);
    return block;
  };
  // 0x0200 and 0x8105 come first to show that a number out of range is skipped and does not end
  // the walk. 0x0102 has no block, so its 4F01h fails, and the walk goes on after that too.
  model.mode_numbers = {0x0200, 0x8105, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107, 0x0108, 0x0109};
  // Attribute bit 0 means supported, bit 4 graphics and bit 7 a linear buffer. So 0x9B passes as
  // graphics and 0x07 as text, 0x1B lacks the buffer, 0x06 lacks support, and 0x1D has the
  // graphics bit without bit 7.
  model.modes = {
      {0x0200, linear_mode(640, 480, 32)},  // bit 9: no VBE number
      {0x0101, linear_mode(640, 480, 8, 4)},
      {0x0103, with(linear_mode(800, 600, 16), [](auto& b) { b.ModeAttributes = 0x1B; })},  // no linear buffer
      {0x0104, with(linear_mode(800, 600, 16), [](auto& b) { b.NumberOfPlanes = 4; })},
      {0x0105, linear_mode(800, 600, 16, 3)},  // planar
      {0x0106, vbe_text_mode(132, 43)},
      {0x0107, with(vbe_text_mode(132, 60), [](auto& b) { b.ModeAttributes = 0x06; })},  // unsupported
      {0x0108, with(vbe_text_mode(132, 25), [](auto& b) { b.ModeAttributes = 0x1D; })},  // a graphics bit
      {0x0109, linear_mode(1024, 768, 32)},
  };
  std::vector<std::array<u16, 4>> expected = {
      {0x0301, 640, 480, 8}, {0x0306, 132, 43, 0}, {0x0309, 1024, 768, 32}};
  EXPECT_EQ(probe(1), 3);
  EXPECT_EQ(entries_of(video_cards[1]), expected);
  std::vector<u16> asked;
  for (const bios_request& r : calls_to(0x10, 0x4F)) {
    if (r.regs.eax.x == 0x4F01) asked.push_back(r.regs.ecx.x);
  }
  EXPECT_EQ(asked, (std::vector<u16>{0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107, 0x0108, 0x0109}))
      << "numbers of 0x0200 and above are never asked about";
}

// An entry is four u16, 8 bytes, so 23 free bytes hold two entries and 24 hold three. With -16 the
// heap end lies below the next free byte; the room must be compared as a signed number or it would
// look huge.
TEST_F(VideoCardTest, ModeListsStopWhenTheHeapRunsShort) {
  struct {
    s32 free;
    s32 listed;
  } cases[] = {{0, 0}, {7, 0}, {8, 1}, {23, 2}, {24, 3}, {-16, 0}};
  for (const auto& c : cases) {
    SetUp();
    model.vbe = true;
    for (u16 n = 0x100; n < 0x105; ++n) {
      model.mode_numbers.push_back(n);
      model.modes[n] = linear_mode(640, 480, 32);
    }
    setup_heap_next = setup_model.memory_end;
    setup_heap_end = static_cast<u32>(static_cast<s32>(setup_heap_next) + c.free);
    EXPECT_EQ(probe(1), c.listed) << c.free;

    SetUp();
    setup_heap_next = setup_model.memory_end;
    setup_heap_end = static_cast<u32>(static_cast<s32>(setup_heap_next) + c.free);
    // Finds the adapter for the BIOS probe. The counts expected next are the same as for VBE, so
    // the VGA list must not draw on the heap.
    probe(0);
    EXPECT_EQ(probe(2), c.listed) << "BIOS list, " << c.free;
  }
}

TEST_F(VideoCardTest, VbeModeListWithoutItsEndStopsAtTheSegmentEnd) {
  model.vbe = true;
  model.list_end = false;
  std::fill(mode_list.begin(), mode_list.end(), 0x01);  // 0x0101 up to the segment's last byte
  model.modes[0x0101] = vbe_text_mode(80, 60);
  // No room at all: the probe must give up before it asks about the first number, which leaves
  // 4F00h as the only request.
  setup_heap_end = setup_model.memory_end;
  EXPECT_EQ(probe(1), 0);
  EXPECT_EQ(calls_to(0x10, 0x4F).size(), 1u);

  SetUp();
  model.vbe = true;
  model.list_end = false;
  std::fill(mode_list.begin(), mode_list.end(), 0x01);
  model.modes[0x0101] = vbe_mode_block{};  // asked about, never listed
  EXPECT_EQ(probe(1), 0);
  // The list starts at offset 0x100 of its segment, so 0xFF00 bytes hold 32640 numbers. Each is
  // asked about once, and the 4F00h request makes 32641; an offset that wrapped to 0 would go on
  // without end.
  EXPECT_EQ(calls_to(0x10, 0x4F).size(), 1 + (0x10000 - 0x100) / 2u);
}

TEST_F(VideoCardTest, VbeGraphicsSetDescribesTheLinearFrameBuffer) {
  model.vbe = true;
  model.total_memory = 0x0100;
  model.pm_interface = {{0xC000, 0x1234}};
  vbe_mode_block block = linear_mode(1024, 768, 32);
  block.BytesPerScanLine = 4096;
  block.NumberOfImagePages = 3;
  block.PhysBasePtr = 0xFD000000;
  block.RedMaskSize = 8, block.RedFieldPosition = 16, block.GreenMaskSize = 8, block.GreenFieldPosition = 8;
  block.BlueMaskSize = 8, block.BlueFieldPosition = 0, block.RsvdMaskSize = 8, block.RsvdFieldPosition = 24;
  model.modes[0x118] = block;
  // The list has no numbers, so nothing is listed here; the call is made for the 4F00h answer,
  // which carries the total memory. The set below works from the entry's id alone: 0x0318 less
  // 0x0200 is VBE mode 0x0118.
  probe(1);

  video_mode_entry entry{0x0318, 1024, 768, 32};
  EXPECT_EQ(vbe_card_set(&entry), 0);
  EXPECT_EQ(model.vbe_mode_set, 0x4118) << "linear frame buffer bit";
  EXPECT_EQ(graphic_mode, 1);
  EXPECT_EQ(restore_screen, 0);
  const screen_info& s = setup_boot_params.screen_info;
  EXPECT_EQ(s.display_type, 0x23);
  EXPECT_EQ(s.vbe_mode_attributes, 0x9B);
  EXPECT_EQ(s.fb_line_length, 4096);
  EXPECT_EQ(s.fb_width, 1024);
  EXPECT_EQ(s.fb_height, 768);
  EXPECT_EQ(s.fb_depth, 32);
  EXPECT_EQ(s.fb_pages, 3) << "as reported";
  EXPECT_EQ(s.fb_base, 0xFD000000u);
  EXPECT_EQ(s.fb_size, 0x100u) << "64 KiB units";
  EXPECT_EQ((std::array<u8, 8>{s.red_size, s.red_pos, s.green_size, s.green_pos, s.blue_size, s.blue_pos,
                               s.rsvd_size, s.rsvd_pos}),
            (std::array<u8, 8>{8, 16, 8, 8, 8, 0, 8, 24}));
  EXPECT_EQ(s.vbe_pm_segment, 0xC000);
  EXPECT_EQ(s.vbe_pm_offset, 0x1234);
  EXPECT_EQ(s.fb_base_high, 0u);
  EXPECT_EQ(s.fb_capabilities, 0u);
  EXPECT_TRUE(calls_to(0x10, 0x4F).back().regs.eax.x == 0x4F0A);

  // This time the fake gives 4F0Ah no success status, so both interface fields must be zero, as
  // SetUp left them.
  SetUp();
  model.vbe = true;
  model.modes[0x118] = block;
  probe(1);
  EXPECT_EQ(vbe_card_set(&entry), 0);
  EXPECT_EQ(setup_boot_params.screen_info.vbe_pm_segment, 0) << "no protected-mode interface";
  EXPECT_EQ(setup_boot_params.screen_info.vbe_pm_offset, 0);
}

// The DAC has 6 bits unless capability bit 0 says it can be switched. Then 4F08h asks for 8 bits
// and the width in the answer counts, so 7 is reported as 7; without a successful answer the width
// stays 6.
TEST_F(VideoCardTest, PaletteModesReportTheDacWidthInEveryColourField) {
  struct {
    u32 capabilities;
    std::optional<u8> dac;
    u8 width;
  } cases[] = {{0, 8, 6}, {1, 8, 8}, {1, std::nullopt, 6}, {1, 7, 7}};
  for (const auto& c : cases) {
    SetUp();
    model.vbe = true;
    model.capabilities = c.capabilities;
    model.dac_width = c.dac;
    vbe_mode_block block = linear_mode(640, 480, 8, 4);
    // Values that must not reach screen_info: a palette mode replaces the block's sizes with the
    // DAC width and its positions with 0.
    block.RedMaskSize = 3, block.RedFieldPosition = 5, block.BlueFieldPosition = 1;
    model.modes[0x101] = block;
    probe(1);
    video_mode_entry entry{0x0301, 640, 480, 8};
    ASSERT_EQ(vbe_card_set(&entry), 0);
    const screen_info& s = setup_boot_params.screen_info;
    EXPECT_EQ((std::array<u8, 8>{s.red_size, s.red_pos, s.green_size, s.green_pos, s.blue_size, s.blue_pos,
                                 s.rsvd_size, s.rsvd_pos}),
              (std::array<u8, 8>{c.width, 0, c.width, 0, c.width, 0, c.width, 0}))
        << c.capabilities << " " << int{c.dac.value_or(0)};
    bool switched = false;
    for (const bios_request& r : calls_to(0x10, 0x4F)) {
      // BH carries the wanted width of 8 and BL the set function 0. The request must be missing
      // when the capability bit is clear.
      if (r.regs.eax.x == 0x4F08) switched = r.regs.ebx.x == 0x0800;
    }
    EXPECT_EQ(switched, c.capabilities == 1);
  }
}

// Each case stops at a later step: the mode information, the check for a linear buffer, the mode
// set itself. graphic_mode and display_type must stay 0 in all three, so they may change only once
// the mode is set.
TEST_F(VideoCardTest, VbeSetFailures) {
  struct {
    const char* what;
    std::optional<vbe_mode_block> block;
    bool set_fails;
  } cases[] = {
      {"mode information fails", std::nullopt, false},
      {"graphics without a linear buffer", [] {
         vbe_mode_block b = linear_mode(800, 600, 16);
         b.ModeAttributes = 0x1B;
         return b;
       }(), false},
      {"the mode set fails", linear_mode(800, 600, 16), true},
  };
  for (const auto& c : cases) {
    SetUp();
    model.vbe = true;
    if (c.block) model.modes[0x114] = *c.block;
    model.mode_set_fails = c.set_fails;
    video_mode_entry entry{0x0314, 0, 0, 0};
    EXPECT_EQ(vbe_card_set(&entry), -1) << c.what;
    EXPECT_EQ(graphic_mode, 0) << c.what;
    EXPECT_EQ(setup_boot_params.screen_info.display_type, 0) << c.what;
  }
}

TEST_F(VideoCardTest, VbeTextSetForcesTheSizeOfTheEntry) {
  model.vbe = true;
  model.modes[0x10A] = vbe_text_mode(132, 43);
  // Starts at 1 so that the check below shows the text set clearing it.
  graphic_mode = 1;
  video_mode_entry listed{0x030A, 132, 43, 0};
  EXPECT_EQ(vbe_card_set(&listed), 0);
  EXPECT_EQ(model.vbe_mode_set, 0x010A) << "no linear buffer bit for text";
  EXPECT_EQ(graphic_mode, 0);
  EXPECT_EQ(restore_screen, 1);
  EXPECT_EQ(forced_cols, 132);
  EXPECT_EQ(forced_rows, 43);

  // Runs without a new SetUp, so the zeros have to overwrite the 132 and 43 left by the first set.
  video_mode_entry extra{0x030A, 0, 0, 0};
  EXPECT_EQ(vbe_card_set(&extra), 0);
  EXPECT_EQ(forced_cols, 0) << "the BIOS data area holds";
  EXPECT_EQ(forced_rows, 0);
}

TEST_F(VideoCardTest, EdidReadNeedsVbe2AndDdc) {
  struct {
    u16 version;
    bool ddc;
    size_t ddc_calls;
    bool read;
  } cases[] = {{0x0000, true, 0, false}, {0x0102, true, 0, false}, {0x0200, false, 1, false}, {0x0300, true, 2, true}};
  for (const auto& c : cases) {
    SetUp();
    model.vbe = true;
    model.vbe_version = c.version;
    model.ddc = c.ddc;
    for (u32 i = 0; i < 128; ++i) model.edid[i] = static_cast<u8>(i);
    // The filler shows that vbe_read_edid writes the whole block: when nothing is read, all 128
    // bytes must be 0x13 and none may still be 0x55.
    std::memset(&setup_boot_params.edid_info, 0x55, sizeof(edid_info));
    // Version 0 stands for no probe: vbe_info_block keeps the zeros from SetUp, and the EDID code
    // must then make no request.
    if (c.version != 0) probe(1);
    bios.requests.clear();

    vbe_read_edid();
    auto ddc = calls_to(0x10, 0x4F);
    ASSERT_EQ(ddc.size(), c.ddc_calls) << std::hex << c.version;
    for (u32 i = 0; i < 128; ++i) {
      ASSERT_EQ(setup_boot_params.edid_info.bytes[i], c.read ? i : 0x13) << i;
    }
    if (c.ddc_calls >= 1) {
      EXPECT_EQ(ddc[0].regs.eax.x, 0x4F15);
      EXPECT_EQ(ddc[0].regs.ebx.l, 0);
      EXPECT_EQ(ddc[0].regs.es, 0);
      EXPECT_EQ(ddc[0].regs.edi.x, 0);
    }
    if (c.ddc_calls == 2) {
      EXPECT_EQ(ddc[1].regs.ebx.l, 1);
      EXPECT_EQ(ddc[1].regs.ecx.x, 0);
      EXPECT_EQ(ddc[1].regs.edx.x, 0);
      EXPECT_EQ(far_pointer(ddc[1].regs.es, ddc[1].regs.edi.x), &setup_boot_params.edid_info);
    }
  }
}

// A refused mode shows only in the current mode read back afterwards. In the second case 0x12 is
// refused while 0x13 is current, so the saved mode 3 is set again; in the third, mode 3 is still
// current and no second set is sent. restore_screen is 1 even on failure.
TEST_F(VideoCardTest, BiosSetModeFallsBackToTheModeBeforeSelection) {
  struct {
    std::set<u8> takes;
    u8 current;
    s32 result;
    std::vector<u8> sets;
  } cases[] = {
      {{}, 3, 0, {0x12}},
      {{3, 0x13}, 0x13, -1, {0x12, 3}},
      {{3}, 3, -1, {0x12}},  // still in the old mode: nothing to set back
  };
  for (const auto& c : cases) {
    SetUp();
    model.takes = c.takes;
    model.mode = c.current;
    setup_boot_params.screen_info.video_mode_now = 3;
    EXPECT_EQ(bios_set_mode(0x12), c.result);
    EXPECT_EQ(modes_set(), c.sets);
    EXPECT_EQ(restore_screen, 1);
  }
}

TEST_F(VideoCardTest, BiosProbeListsTextModesTheBiosTakesAndSetsTheOldModeBack) {
  // 0x16 is taken but comes out as graphics, so of the five modes from 0x14 up only four are
  // listed. Mode 3 lies below the probed range, and its one set is the return to the old mode.
  model.takes = {3, 0x14, 0x15, 0x16, 0x17, 0x7F};
  model.graphics = {0x16};
  model.geometry[0x14] = {132, 25};
  model.geometry[0x15] = {132, 43};
  model.geometry[0x17] = {90, 60};
  model.geometry[0x7F] = {40, 25};
  setup_boot_params.screen_info.video_mode_now = 3;
  probe(0);
  // Drops what the VGA probe sent, so that modes_set holds the BIOS probe's own tries.
  bios.requests.clear();
  EXPECT_EQ(probe(2), 4);
  EXPECT_EQ(entries_of(video_cards[2]), (std::vector<std::array<u16, 4>>{
                                            {0x0114, 132, 25, 0}, {0x0115, 132, 43, 0}, {0x0117, 90, 60, 0},
                                            {0x017F, 40, 25, 0}}));
  std::vector<u8> sets = modes_set();
  EXPECT_EQ(sets.front(), 0x14);
  EXPECT_EQ(sets.back(), 3) << "the mode from before";
  EXPECT_EQ(model.mode, 3);
  EXPECT_EQ(restore_screen, 1);

  SetUp();
  model.adapter = 0;
  probe(0);
  bios.requests.clear();
  EXPECT_EQ(probe(2), 0);
  EXPECT_TRUE(modes_set().empty()) << "no BIOS mode tried without EGA or VGA";
}

TEST_F(VideoCardTest, BiosProbeSkipsGraphicsSeenInAnyRegister) {
  struct {
    u16 port;
    u8 index;
    u8 value;
    bool listed;
  } cases[] = {
      {0x3C0, 0x10, 0x01, false}, {0x3C0, 0x10, 0xFE, true}, {0x3CE, 0x06, 0x01, false},
      {0x3CE, 0x06, 0x0E, true},  {0x3D4, 0x0F, 0x01, false}, {0x3D4, 0x0F, 0x00, true},
  };
  for (const auto& c : cases) {
    SetUp();
    // 0x20 is the only mode in the probed range that the fake takes, so the count is 1 or 0
    // depending on the registers alone.
    model.takes = {3, 0x20};
    probe(0);
    vga.registers[{c.port, c.index}] = c.value;
    model.graphics.clear();
    // The attribute register follows the mode; pin it for its own case.
    if (c.port == 0x3C0 && c.value & 1) model.graphics = {0x20};
    EXPECT_EQ(probe(2), c.listed ? 1 : 0) << std::hex << c.port << " " << int{c.value};
  }
}

// 0x0F07 comes from the VGA list and 0x0301 from the VBE list. 0x0F04 can be set but is not in the
// VGA list, and 0x0101 is the bare VBE number, whose entry goes by 0x0301.
TEST_F(VideoCardTest, ModeDefinedLooksThroughEveryProbedList) {
  model.vbe = true;
  model.mode_numbers = {0x101};
  model.modes[0x101] = linear_mode(640, 480, 8, 4);
  probe_video_cards(0);
  EXPECT_EQ(mode_defined(0x0F07), 1);
  EXPECT_EQ(mode_defined(0x0301), 1);
  EXPECT_EQ(mode_defined(0x0F04), 0);
  EXPECT_EQ(mode_defined(0x0101), 0);
}

}  // namespace
}  // namespace boot::testing
