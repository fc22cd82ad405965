/*
 * Runs the graphics setup against fake GOP and UGA displays and compares the screen_info it fills,
 * the mode sets, the console messages and the pool balance. parse_video_option leaves its request
 * in the global graphics_request, which setup_graphics reads later, so each case clears it first
 * and parses before the setup. Some tests call setup_graphics_output or query_mode_info directly
 * to see the status of one stage. Screens often start full of stale bytes, so that a field the
 * code forgets to write shows up.
 */
#include <boot/efi/console.h>
#include <boot/efi/gop_modes.h>
#include <boot/efi/graphics.h>
#include <boot/efi/graphics_request.h>
#include <boot/efi/video_option.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fake_firmware.h"
#include "fake_graphics.h"

namespace boot {
namespace {

using testing::fake_display;
using testing::fake_firmware;
using testing::fake_graphics;
using testing::fake_mode;
using testing::firmware_service;
using testing::pci_io_answer;

// Five, six and five bits, together a depth of 16.
constexpr EFI_PIXEL_BITMASK rgb565 = {0xF800, 0x07E0, 0x001F, 0};
// The reserved mask is empty, so the depth is 24, unlike the 32 of the fixed 8-bit formats.
constexpr EFI_PIXEL_BITMASK rgb888 = {0xFF0000, 0x00FF00, 0x0000FF, 0};

fake_mode rgb(u32 w, u32 h) { return {w, h, PixelRedGreenBlueReserved8BitPerColor}; }
fake_mode bgr(u32 w, u32 h) { return {w, h, PixelBlueGreenRedReserved8BitPerColor}; }
fake_mode bitmask(u32 w, u32 h, EFI_PIXEL_BITMASK m) { return {w, h, PixelBitMask, m}; }
fake_mode blt(u32 w, u32 h) { return {w, h, PixelBltOnly}; }
fake_mode unreadable(fake_mode m) {
  m.query_fails = true;
  return m;
}
// QueryMode then reports success but hands back no information block, a different case from a
// failing query.
fake_mode without_block(fake_mode m) {
  m.null_block = true;
  return m;
}

// Gives the exact console text with prefix and line end, so a comparison also catches extra
// messages. Widening each char works for ASCII text only.
std::u16string error_line(const char* text) {
  std::u16string line = u"EFI stub: ERROR: ";
  for (const char* p = text; *p != 0; ++p) line += static_cast<char16_t>(*p);
  return line + u"\r\n";
}

// A screen_info full of stale bytes, as a loader may leave it.
screen_info stale_screen() {
  screen_info s;
  std::memset(&s, 0xA5, sizeof(s));
  return s;
}

screen_info zero_screen() {
  screen_info s;
  std::memset(&s, 0, sizeof(s));
  return s;
}

// Comparing raw bytes covers each field, including those no test names, so a single stale 0xA5 is
// enough to fail.
bool same_bytes(const screen_info& a, const screen_info& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// graphics is built from firmware, so firmware has to stay declared first. The request is cleared
// before each test because it is global and would carry over.
class GraphicsOutput : public ::testing::Test {
 protected:
  void SetUp() override { graphics_request = {}; }
  fake_firmware firmware;
  fake_graphics graphics{firmware};
};

struct mode_choice_case {
  const char* request;  // the text after "efifb:"
  std::vector<fake_mode> modes;
  u32 current;
  // The mode in force afterwards; on an error this is the current one.
  u32 chosen;
  const char* error;  // null: no message
};

// Each row gives a request, the modes and the current mode. A request that cannot be met prints
// one message, keeps the current mode and still describes the screen. Mode numbers run from 0 to 6
// here, so 7 is the first invalid one.
TEST(GraphicsOutputCases, ModeChoiceTable) {
  const std::vector<fake_mode> modes = {
      rgb(640, 480),                      // 0, current
      bgr(800, 600),                      // 1
      bitmask(1024, 768, rgb565),         // 2: depth 16
      rgb(1024, 768),                     // 3: depth 32
      blt(1280, 1024),                    // 4
      unreadable(rgb(800, 600)),          // 5
      bitmask(1024, 768, rgb888),         // 6: depth 24
  };
  // Modes 0 and 1 have equal pixels and depth. From mode 2 auto takes the first of them, but from
  // mode 1 it stays, since an equal mode is no reason to switch.
  const std::vector<fake_mode> tie = {rgb(800, 600), bgr(800, 600), rgb(640, 480)};
  // Both have the same number of pixels, so the depth decides: 32 beats 16.
  const std::vector<fake_mode> deeper = {bitmask(800, 600, rgb565), rgb(800, 600)};
  const std::vector<fake_mode> blockless = {rgb(640, 480), without_block(rgb(1920, 1080))};
  // A resolution that the current mode already meets causes no switch. Otherwise the list is
  // searched in order: "1024x768" finds mode 2 first, "-rgb" and "-32" skip it for mode 3, and
  // "-24" goes on to mode 6. A depth of 256 chooses the same as no depth. The blt-only mode 4 has
  // the most pixels, yet auto takes mode 3.
  const mode_choice_case cases[] = {
      {"", modes, 0, 0, nullptr},
      {"mode=3", modes, 0, 3, nullptr},
      {"mode=0", modes, 0, 0, nullptr},
      {"mode=7", modes, 0, 0, "Requested mode is invalid"},
      {"mode=0xFFFFFFFF", modes, 0, 0, "Requested mode is invalid"},
      {"mode=5", modes, 0, 0, "Couldn't get mode information"},
      {"mode=4", modes, 0, 0, "Invalid PixelFormat"},
      // A resolution: the first other usable mode that matches.
      {"1024x768", modes, 0, 2, nullptr},
      {"1024x768-rgb", modes, 0, 3, nullptr},
      {"1024x768-bgr", modes, 0, 0, "Couldn't find requested mode"},
      {"1024x768-32", modes, 0, 3, nullptr},
      {"1024x768-16", modes, 0, 2, nullptr},
      {"1024x768-24", modes, 0, 6, nullptr},
      {"1024x768-256", modes, 0, 2, nullptr},
      {"640x480", modes, 0, 0, nullptr},
      {"640x480-32", modes, 0, 0, nullptr},
      {"1280x1024", modes, 0, 0, "Couldn't find requested mode"},
      {"800x600-rgb", modes, 0, 0, "Couldn't find requested mode"},
      {"800x600", modes, 3, 1, nullptr},
      // Auto: most pixels, then most depth; blt-only and unreadable modes
      // never count.
      {"auto", modes, 0, 3, nullptr},
      {"auto", modes, 6, 3, nullptr},
      {"auto", tie, 2, 0, nullptr},
      {"auto", tie, 1, 1, nullptr},
      {"auto", deeper, 0, 1, nullptr},
      {"auto", deeper, 1, 1, nullptr},
      // A query that succeeds without a block tells nothing.
      {"mode=1", blockless, 0, 0, "Couldn't get mode information"},
      {"1920x1080", blockless, 0, 0, "Couldn't find requested mode"},
      {"auto", blockless, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.request) + " from mode " + std::to_string(c.current));
    graphics_request = {};
    // Each row gets its own firmware, so console text and pool counts cannot leak from one row
    // into the next.
    fake_firmware f;
    fake_graphics g(f);
    parse_video_option(c.request);
    fake_display& d = g.add_gop(c.modes, c.current);
    screen_info screen = stale_screen();
    setup_graphics(&screen);

    EXPECT_EQ(d.gop_mode.Mode, c.chosen);
    // SetMode may be called only for a real change: "mode=3" from mode 0 expects one call with 3,
    // and "mode=0" expects none.
    std::vector<u32> expected_sets;
    if (c.chosen != c.current) expected_sets.push_back(c.chosen);
    EXPECT_EQ(d.set_mode_calls, expected_sets);
    EXPECT_EQ(screen.fb_width, c.modes[c.chosen].width);
    EXPECT_EQ(screen.fb_height, c.modes[c.chosen].height);
    EXPECT_EQ(f.console_text(), c.error == nullptr ? u"" : error_line(c.error));
    // The caller has to free the block that each successful QueryMode allocates, as well as the
    // handle list, also on the error paths.
    EXPECT_EQ(f.live_pool_allocations(), 0u) << "a mode information block or the handle list was kept";
  }
}

// The firmware may give a block shorter or longer than the record. Only the smaller of both sizes
// may be read, and the rest of the caller's record must be zero. The full record has 36 bytes:
// four 4-byte fields, 16 bytes of masks and the line length.
TEST(QueryModeInfo, ReadsOnlyTheBytesTheFirmwareGave) {
  struct block_case {
    const char* label;
    std::optional<u32> size;
    bool null_block;
    bool answered;
    // Bytes expected from the block, at most 36. With 20, the copy ends after the red mask at
    // offset 16, so green, blue and the line length read as zero.
    u32 copied;
  };
  const block_case cases[] = {
      {"the whole record", std::nullopt, false, true, 36},
      {"a block that ends inside the pixel masks", 20, false, true, 20},
      {"an empty block", 0, false, true, 0},
      {"a longer block", 48, false, true, 36},
      {"no block", std::nullopt, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake_firmware f;
    fake_graphics g(f);
    fake_mode asked = bitmask(1024, 768, rgb565);
    // Differs from the width, so a line length taken from the wrong field would show.
    asked.pixels_per_line = 1040;
    asked.info_size = c.size;
    asked.null_block = c.null_block;
    fake_display& d = g.add_gop({rgb(640, 480), asked}, 0);

    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info;
    // The stale fill shows whether the bytes behind a short block are really cleared.
    std::memset(&info, 0xA5, sizeof(info));
    EXPECT_EQ(query_mode_info(&d.gop, 1, &info), c.answered);
    EXPECT_EQ(f.live_pool_allocations(), 0u) << "the firmware's block was kept";
    // Without an answer the content of info is not specified here, so it is not compared.
    if (!c.answered) continue;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION full{};
    full.HorizontalResolution = 1024;
    full.VerticalResolution = 768;
    full.PixelFormat = PixelBitMask;
    full.PixelInformation = rgb565;
    full.PixelsPerScanLine = 1040;
    u8 expected[sizeof(full)] = {};
    // The expected record is the copied part followed by zeros from the initialiser above.
    std::memcpy(expected, &full, c.copied);
    EXPECT_EQ(std::memcmp(&info, expected, sizeof(expected)), 0);
  }
}

// When the firmware refuses the new mode, the display still runs in mode 0, so 640x480 must be
// described and not the requested 1920x1080. The refusal gives a message, not an error status, so
// no UGA fallback follows.
TEST_F(GraphicsOutput, FailedModeSetDescribesTheModeThatStayed) {
  parse_video_option("mode=1");
  fake_display& d = graphics.add_gop({rgb(640, 480), rgb(1920, 1080)}, 0);
  d.set_mode_status = EFI_DEVICE_ERROR;
  screen_info screen = stale_screen();
  // The last argument is the handle list size in bytes, which setup_graphics would learn from its
  // probe; here it is room for one handle.
  EXPECT_EQ(setup_graphics_output(&screen, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, sizeof(EFI_HANDLE)), EFI_SUCCESS);
  EXPECT_EQ(d.set_mode_calls, std::vector<u32>{1});
  EXPECT_EQ(firmware.console_text(), error_line("Failed to set requested mode"));
  EXPECT_EQ(screen.display_type, 0x70);
  EXPECT_EQ(screen.fb_width, 640);
  EXPECT_EQ(screen.fb_height, 480);
}

// The three vectors run in parallel and need the same length, one entry per output.
struct choice_case {
  const char* name;
  std::vector<fake_mode> currents;  // one GOP per entry, in handle order
  std::vector<bool> on_console;
  std::vector<bool> lookup_fails;
  s32 chosen;  // index of the GOP described, -1 none (UGA fallback)
};

// An output is usable if its protocol lookup works and its current mode is not blt-only. The first
// usable one on the console wins, else the first usable one of all. So a blt-only console output
// at index 0 loses to a plain one at index 1.
TEST(GraphicsOutputCases, ChoiceOfTheGraphicsOutput) {
  const choice_case cases[] = {
      {"console output wins over an earlier one", {rgb(640, 480), rgb(800, 600)}, {false, true}, {false, false}, 1},
      {"first console output of several", {rgb(640, 480), rgb(800, 600), rgb(1024, 768)}, {false, true, true},
       {false, false, false}, 1},
      {"without a console output the first", {rgb(640, 480), rgb(800, 600)}, {false, false}, {false, false}, 0},
      {"blt-only console output passed over", {blt(640, 480), rgb(800, 600)}, {true, false}, {false, false}, 1},
      {"failing lookup passed over", {rgb(640, 480), rgb(800, 600)}, {true, false}, {true, false}, 1},
      {"bit-mask modes are usable", {blt(640, 480), bitmask(800, 600, rgb565)}, {false, false}, {false, false}, 1},
      {"only blt-only outputs", {blt(640, 480), blt(800, 600)}, {true, false}, {false, false}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    graphics_request = {};
    fake_firmware f;
    fake_graphics g(f);
    for (size_t i = 0; i < c.currents.size(); ++i) {
      // With a single mode per output and no request there is nothing to switch, so the width
      // tells which output was chosen.
      fake_display& d = g.add_gop({c.currents[i]}, 0);
      d.console_out = c.on_console[i];
      d.gop_lookup_fails = c.lookup_fails[i];
    }
    UINTN size = static_cast<UINTN>(c.currents.size() * sizeof(EFI_HANDLE));
    screen_info screen = zero_screen();
    EFI_STATUS status = setup_graphics_output(&screen, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, size);
    if (c.chosen < 0) {
      // The status sends setup_graphics on to UGA, which relies on the screen still being zero.
      EXPECT_EQ(status, EFI_NOT_FOUND);
      EXPECT_TRUE(same_bytes(screen, zero_screen()));
    } else {
      EXPECT_EQ(status, EFI_SUCCESS);
      EXPECT_EQ(screen.fb_width, c.currents[static_cast<size_t>(c.chosen)].width);
    }
    EXPECT_EQ(f.live_pool_allocations(), 0u);
  }
}

TEST_F(GraphicsOutput, HandleListFailuresAreReturned) {
  graphics.add_gop({rgb(640, 480)}, 0);
  screen_info screen = zero_screen();

  // The failure holds for one allocation: the second call below gets past it and fails in the
  // listing instead.
  firmware.fail(firmware_service::allocate_pool, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(setup_graphics_output(&screen, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, sizeof(EFI_HANDLE)),
            EFI_OUT_OF_RESOURCES);

  graphics.gop_faults.listing = EFI_DEVICE_ERROR;
  EXPECT_EQ(setup_graphics_output(&screen, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, sizeof(EFI_HANDLE)), EFI_DEVICE_ERROR);
  // The list was allocated before the listing failed, so it must have been freed on that path too.
  EXPECT_EQ(firmware.live_pool_allocations(), 0u);
  EXPECT_TRUE(same_bytes(screen, zero_screen()));
  EXPECT_TRUE(firmware.console_text().empty());
}

// A handle may go away between the size probe and the listing, so the count must come from the
// size the listing returns. The slots behind it hold no valid handle.
TEST_F(GraphicsOutput, OnlyTheHandlesTheListingFilledAreWalked) {
  graphics.add_gop({rgb(640, 480)}, 0);
  graphics.add_gop({rgb(800, 600)}, 0);
  graphics.add_gop({rgb(1024, 768)}, 0).console_out = true;
  // Room is made for three handles but two are filled. The console output, added last, is the
  // missing one, so the first output is chosen and not the one 1024 wide.
  graphics.gop_faults.vanished = 1;
  screen_info screen = zero_screen();
  EXPECT_EQ(setup_graphics_output(&screen, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, 3 * sizeof(EFI_HANDLE)), EFI_SUCCESS);
  EXPECT_EQ(screen.fb_width, 640);
}

struct frame_buffer_case {
  const char* name;
  fake_mode mode;
  u64 base;
  screen_info expected;  // built by fill below
};

// Builds the whole record from zero, so fields not set here are expected to be zero as well.
screen_info efi_frame_buffer(u16 width, u16 height, u16 depth, u16 line, u32 base, u32 base_high, u32 caps,
                             const u8 (&colours)[8]) {
  screen_info s = zero_screen();
  s.display_type = 0x70;
  s.fb_width = width;
  s.fb_height = height;
  s.fb_depth = depth;
  s.fb_base = base;
  s.fb_base_high = base_high;
  s.fb_line_length = line;
  // The size uses the line length after its cut to 16 bits. Widening it first keeps the product
  // out of signed int, which two large u16 values could overflow.
  s.fb_size = u32{line} * height;
  s.fb_pages = 1;
  s.fb_capabilities = caps;
  // Fills eight adjacent one-byte fields: size and position for red, green, blue and reserved, in
  // that order.
  std::memcpy(&s.red_size, colours, 8);
  return s;
}

// The line length is pixels per line times bytes per pixel, not the visible width: 1088 * 4 = 4352
// and 1376 * 2 = 2752. Sizes and positions come from the masks, so 0x3FF00000 is ten bits from bit
// 20. A base above 4 GiB is split into two halves, and the capabilities become 3 instead of 1.
TEST(GraphicsOutputCases, FrameBufferDescriptionTable) {
  fake_mode padded_rgb = rgb(1024, 768);
  padded_rgb.pixels_per_line = 1088;
  fake_mode padded_565 = bitmask(1366, 768, rgb565);
  padded_565.pixels_per_line = 1376;
  fake_mode wide_line = bitmask(640, 480, {0xFF0000, 0xFF00, 0xFF, 0xFF000000});
  // 16384 pixels of 4 bytes make 65536, which is 0 in 16 bits, and the size computed from it is 0
  // too.
  wide_line.pixels_per_line = 16384;
  const frame_buffer_case cases[] = {
      {"rgb", padded_rgb, 0x80000000,
       efi_frame_buffer(1024, 768, 32, 4352, 0x80000000, 0, 1, {8, 0, 8, 8, 8, 16, 8, 24})},
      {"bgr", bgr(800, 600), 0xC0000000,
       efi_frame_buffer(800, 600, 32, 3200, 0xC0000000, 0, 1, {8, 16, 8, 8, 8, 0, 8, 24})},
      {"565", padded_565, 0x80000000,
       efi_frame_buffer(1366, 768, 16, 2752, 0x80000000, 0, 1, {5, 11, 6, 5, 5, 0, 0, 0})},
      {"10-bit colours", bitmask(640, 480, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}), 0x90000000,
       efi_frame_buffer(640, 480, 32, 2560, 0x90000000, 0, 1, {10, 20, 10, 10, 10, 0, 2, 30})},
      {"above 4 GiB", rgb(640, 480), 0x000000C1'20000000,
       efi_frame_buffer(640, 480, 32, 2560, 0x20000000, 0xC1, 3, {8, 0, 8, 8, 8, 16, 8, 24})},
      // The line length is a 16-bit field and keeps only its low bits.
      {"line past 16 bits", wide_line, 0x80000000,
       efi_frame_buffer(640, 480, 32, 0, 0x80000000, 0, 1, {8, 16, 8, 8, 8, 0, 8, 24})},
      {"resolution past 16 bits", rgb(0x10280, 0x10004), 0x80000000,
       efi_frame_buffer(0x0280, 0x0004, 32, 0x0A00, 0x80000000, 0, 1, {8, 0, 8, 8, 8, 16, 8, 24})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    graphics_request = {};
    fake_firmware f;
    fake_graphics g(f);
    g.add_gop({c.mode}, 0, c.base);
    screen_info screen = stale_screen();
    setup_graphics(&screen);
    EXPECT_TRUE(same_bytes(screen, c.expected));
    // These repeat part of the byte comparison so that a failure names the field and prints both
    // values.
    EXPECT_EQ(screen.fb_depth, c.expected.fb_depth);
    EXPECT_EQ(screen.fb_line_length, c.expected.fb_line_length);
    EXPECT_EQ(screen.fb_size, c.expected.fb_size);
    EXPECT_EQ(screen.fb_capabilities, c.expected.fb_capabilities);
    EXPECT_EQ(screen.red_pos, c.expected.red_pos);
    EXPECT_EQ(screen.blue_pos, c.expected.blue_pos);
  }
}

// Describes a UGA display, for which only resolution, depth and colour layout are expected; base,
// line length and size stay zero.
screen_info uga_screen(u16 width, u16 height) {
  screen_info s = zero_screen();
  s.display_type = 0x70;
  s.fb_depth = 32;
  s.fb_width = width;
  s.fb_height = height;
  const u8 colours[8] = {8, 16, 8, 8, 8, 0, 8, 24};
  std::memcpy(&s.red_size, colours, 8);
  return s;
}

struct uga_display {
  u32 width;
  u32 height;
  pci_io_answer pci_io;
  bool get_mode_fails = false;
};

struct uga_case {
  const char* name;
  std::vector<uga_display> displays;
  u16 width;  // 0: screen_info stays zero
  u16 height;
};

// The first display with a working PCI interface wins, else the first display that answers
// GetMode. A plain 800x600 therefore gives way to a later PCI display, but a PCI display gives way
// to none. A null interface counts as no PCI, even though its lookup succeeds.
TEST(GraphicsOutputCases, UgaFallbackTable) {
  using enum pci_io_answer;
  const uga_case cases[] = {
      {"no display at all", {}, 0, 0},
      {"one display", {{800, 600, absent}}, 800, 600},
      {"later PCI display over earlier other", {{800, 600, absent}, {1024, 768, present}}, 1024, 768},
      {"first PCI display stays", {{1024, 768, present}, {1280, 1024, present}}, 1024, 768},
      {"first PCI display stays over later other", {{1024, 768, present}, {1280, 1024, absent}}, 1024, 768},
      {"first of two without PCI", {{800, 600, absent}, {640, 480, absent}}, 800, 600},
      {"null PCI interface counts as none", {{800, 600, null_interface}, {1024, 768, present}}, 1024, 768},
      {"null PCI interface twice", {{800, 600, null_interface}, {640, 480, null_interface}}, 800, 600},
      {"failing GetMode passed over", {{800, 600, present, true}, {640, 480, absent}}, 640, 480},
      {"zero resolution writes nothing", {{0, 0, present}}, 0, 0},
      {"a zero height still counts", {{800, 0, present}}, 800, 0},
      {"resolution cut to 16 bits", {{0x10320, 0x10258, present}}, 0x320, 0x258},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    graphics_request = {};
    fake_firmware f;
    fake_graphics g(f);
    for (const auto& u : c.displays) {
      fake_display& d = g.add_uga(u.width, u.height, u.pci_io);
      if (u.get_mode_fails) d.uga_status = EFI_DEVICE_ERROR;
    }
    screen_info screen = stale_screen();
    setup_graphics(&screen);
    // Only a resolution of 0x0 leaves the record zero. One non-zero side is enough to fill it, so
    // 800x0 still gets the depth and colours.
    screen_info expected = c.width != 0 || c.height != 0 ? uga_screen(c.width, c.height) : zero_screen();
    EXPECT_TRUE(same_bytes(screen, expected)) << screen.fb_width << 'x' << screen.fb_height;
    EXPECT_EQ(f.live_pool_allocations(), 0u);
    EXPECT_TRUE(f.console_text().empty());
  }
}

// Whatever stops the GOP path, the UGA display must be described exactly as if no GOP existed,
// with nothing left behind in the record or the pool.
TEST(GraphicsOutputCases, UgaRunsWheneverTheGraphicsOutputFails) {
  struct failure {
    const char* name;
    void (*arrange)(fake_firmware&, fake_graphics&);
  };
  const failure failures[] = {
      {"no graphics output", [](fake_firmware&, fake_graphics&) {}},
      {"probe fails", [](fake_firmware&, fake_graphics& g) {
         // A usable GOP is present in this case, so it is the fault and not a missing display that
         // brings UGA in.
         g.add_gop({rgb(640, 480)}, 0);
         g.gop_faults.probe = EFI_DEVICE_ERROR;
       }},
      {"list allocation fails", [](fake_firmware& f, fake_graphics& g) {
         g.add_gop({rgb(640, 480)}, 0);
         f.fail(firmware_service::allocate_pool, EFI_OUT_OF_RESOURCES);
       }},
      {"listing fails", [](fake_firmware&, fake_graphics& g) {
         g.add_gop({rgb(640, 480)}, 0);
         g.gop_faults.listing = EFI_DEVICE_ERROR;
       }},
      {"only blt-only", [](fake_firmware&, fake_graphics& g) { g.add_gop({blt(640, 480)}, 0); }},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    graphics_request = {};
    fake_firmware f;
    fake_graphics g(f);
    c.arrange(f, g);
    g.add_uga(1280, 1024, pci_io_answer::present);
    screen_info screen = stale_screen();
    setup_graphics(&screen);
    EXPECT_TRUE(same_bytes(screen, uga_screen(1280, 1024)));
    EXPECT_EQ(f.live_pool_allocations(), 0u);
  }
}

// A size probe normally answers EFI_BUFFER_TOO_SMALL. If it reports success instead, there is no
// size to work with, and this counts as done and not as a failure: UGA is not tried although a
// display is there.
TEST_F(GraphicsOutput, ProbeReportingSuccessEndsTheStep) {
  graphics.add_gop({rgb(640, 480)}, 0);
  graphics.add_uga(800, 600, pci_io_answer::present);
  graphics.gop_faults.probe = EFI_SUCCESS;
  screen_info screen = stale_screen();
  setup_graphics(&screen);
  EXPECT_TRUE(same_bytes(screen, zero_screen()));
  // No request at all shows that neither path got as far as allocating a handle list.
  EXPECT_TRUE(firmware.pool_requests().empty());
}

// UGA is the last resort, so its failures have no further fallback and give no status. The stale
// record must still end up zero, because it is cleared before the displays are looked for.
TEST_F(GraphicsOutput, UgaListFailuresLeaveTheScreenZero) {
  graphics.add_uga(800, 600, pci_io_answer::present);
  // None of these is EFI_BUFFER_TOO_SMALL, the one answer that comes with a list size.
  const EFI_STATUS probes[] = {EFI_SUCCESS, EFI_NOT_FOUND, EFI_DEVICE_ERROR};
  for (EFI_STATUS probe : probes) {
    graphics.uga_faults = {};
    graphics.uga_faults.probe = probe;
    screen_info screen = stale_screen();
    setup_graphics(&screen);
    EXPECT_TRUE(same_bytes(screen, zero_screen())) << std::hex << probe;
  }

  // Clears the probe fault so that the step reaches the listing and fails there, with the list
  // already allocated.
  graphics.uga_faults = {};
  graphics.uga_faults.listing = EFI_DEVICE_ERROR;
  screen_info screen = stale_screen();
  setup_graphics(&screen);
  EXPECT_TRUE(same_bytes(screen, zero_screen()));
  EXPECT_EQ(firmware.live_pool_allocations(), 0u);

  graphics.uga_faults = {};
  firmware.fail(firmware_service::allocate_pool, EFI_OUT_OF_RESOURCES);
  setup_graphics(&screen);
  EXPECT_TRUE(same_bytes(screen, zero_screen()));
}

}  // namespace
}  // namespace boot
