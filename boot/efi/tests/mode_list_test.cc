/*
 * Drives the mode list of setup_graphics and the key wait behind it. parse_video_option stores the
 * wish in the global graphics_request, setup_graphics acts on it, and the tests compare the
 * console text, the timer and wait calls and the resulting screen_info. Both graphics_request and
 * stub_message_level outlive a test, so the request is cleared before parsing and a changed level
 * is put back.
 */
#include <boot/efi/console.h>
#include <boot/efi/graphics.h>
#include <boot/efi/graphics_request.h>
#include <boot/efi/timer_event.h>
#include <boot/efi/video_option.h>
#include <gtest/gtest.h>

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

// In microseconds, the unit of both the wait and the stall.
constexpr u32 ten_seconds_us = 10'000'000;
const std::u16string key_error = u"EFI stub: ERROR: Unable to read key, continuing in 10 seconds\r\n";

std::vector<fake_mode> mixed_modes() {
  // This mode lands at index 4 and its query fails, so the expected table jumps from mode 3 to
  // mode 5.
  fake_mode unreadable{1600, 1200, PixelRedGreenBlueReserved8BitPerColor};
  unreadable.query_fails = true;
  return {
      {640, 480, PixelRedGreenBlueReserved8BitPerColor},
      {800, 600, PixelBlueGreenRedReserved8BitPerColor},
      {1024, 768, PixelBitMask, {0xF800, 0x07E0, 0x001F, 0}},
      {1280, 1024, PixelBltOnly},
      unreadable,
      {1920, 1080, 7},
      {320, 200, PixelBitMask},  // no masks: depth 0, printed as nothing
  };
}

TEST(ModeList, TableOfEveryReadableModeThenTheKeyWait) {
  fake_firmware firmware;
  fake_graphics graphics(firmware);
  graphics_request = {};
  parse_video_option("mode=2,list");
  // The second argument is the current mode, here 1, which gets the star in the table.
  fake_display& d = graphics.add_gop(mixed_modes(), 1);
  // Index 0 stands for the key event, so the wait ends with a key and not with the time-out.
  graphics.wait_index = 0;
  screen_info screen;
  setup_graphics(&screen);

  // The range 0-6 still counts the unreadable mode. Masks are printed as a depth: 0xF800, 0x07E0
  // and 0x001F together span bits 0 to 15 and give 16. The block-transfer-only mode and the
  // unknown format 7 are marked unusable but stay in the list.
  EXPECT_EQ(firmware.console_text(),
            u"Available graphics modes are 0-6\r\n"
            u"  * = current mode\r\n"
            u"  - = unusable mode\r\n"
            u"Mode   0   : Resolution 640x480-rgb\r\n"
            u"Mode   1 * : Resolution 800x600-bgr\r\n"
            u"Mode   2   : Resolution 1024x768-16\r\n"
            u"Mode   3  -: Resolution 1280x1024-blt\r\n"
            u"Mode   5  -: Resolution 1920x1080-xxx\r\n"
            u"Mode   6   : Resolution 320x200-\r\n"
            u"\r\nPress any key to continue (or wait 10 seconds)\r\n");
  // Although mode=2 stands in the same option, listing leaves the display in mode 1, hence the
  // width of 800.
  EXPECT_TRUE(d.set_mode_calls.empty());
  EXPECT_EQ(screen.fb_width, 800);
  EXPECT_EQ(graphics.key_reads, 1u);
  EXPECT_TRUE(graphics.stalls.empty());
  EXPECT_EQ(firmware.live_pool_allocations(), 0u);
}

TEST(ModeList, PrintsWhateverTheMessageLevel) {
  fake_firmware firmware;
  fake_graphics graphics(firmware);
  graphics_request = {};
  parse_video_option("list");
  graphics.add_gop({{640, 480, PixelRedGreenBlueReserved8BitPerColor}}, 0);
  stub_message_level = 0;
  screen_info screen;
  setup_graphics(&screen);
  // Restored at once because the level is shared with the other tests, and the key wait test
  // relies on error messages being printed.
  stub_message_level = 7;
  EXPECT_EQ(firmware.console_text(),
            u"Available graphics modes are 0-0\r\n  * = current mode\r\n  - = unusable mode\r\n"
            u"Mode   0 * : Resolution 640x480-rgb\r\n\r\nPress any key to continue (or wait 10 seconds)\r\n");
}

struct wait_case {
  const char* name;
  bool con_in;
  EFI_STATUS create;
  EFI_STATUS set_timer;
  EFI_STATUS wait;
  // Which waited event the firmware reports as signalled: 0 for the key, 1 for the timer.
  UINTN index;
  EFI_STATUS read;
  EFI_STATUS result;
  // False where the wait ends before a timer exists, so there is nothing to close.
  bool timer_closed;
};

TEST(ModeList, KeyWaitOutcomes) {
  const wait_case cases[] = {
      {"key", true, EFI_SUCCESS, EFI_SUCCESS, EFI_SUCCESS, 0, EFI_SUCCESS, EFI_SUCCESS, true},
      {"time-out", true, EFI_SUCCESS, EFI_SUCCESS, EFI_SUCCESS, 1, EFI_SUCCESS, EFI_TIMEOUT, true},
      {"key read fails", true, EFI_SUCCESS, EFI_SUCCESS, EFI_SUCCESS, 0, EFI_DEVICE_ERROR, EFI_DEVICE_ERROR, true},
      {"no key waiting", true, EFI_SUCCESS, EFI_SUCCESS, EFI_SUCCESS, 0, EFI_NOT_READY, EFI_NOT_READY, true},
      {"wait fails", true, EFI_SUCCESS, EFI_SUCCESS, EFI_INVALID_PARAMETER, 0, EFI_SUCCESS, EFI_INVALID_PARAMETER,
       true},
      {"timer cannot be set", true, EFI_SUCCESS, EFI_INVALID_PARAMETER, EFI_SUCCESS, 0, EFI_SUCCESS,
       EFI_INVALID_PARAMETER, true},
      {"no timer", true, EFI_OUT_OF_RESOURCES, EFI_SUCCESS, EFI_SUCCESS, 0, EFI_SUCCESS, EFI_OUT_OF_RESOURCES, false},
      {"no console input", false, EFI_SUCCESS, EFI_SUCCESS, EFI_SUCCESS, 0, EFI_SUCCESS, EFI_UNSUPPORTED, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Directly, with a wait long enough that its count needs 64 bits.
    {
      fake_firmware firmware;
      fake_graphics graphics(firmware);
      if (!c.con_in) graphics.remove_con_in();
      graphics.create_event_status = c.create;
      graphics.set_timer_status = c.set_timer;
      graphics.wait_status = c.wait;
      graphics.wait_index = c.index;
      graphics.read_key_status = c.read;
      EFI_INPUT_KEY key{};
      // 500,000,000 microseconds are 5,000,000,000 timer units of 100 ns, more than the
      // 4,294,967,295 that 32 bits can hold.
      EXPECT_EQ(wait_for_key_or_timeout(500'000'000, &key), c.result);
      if (c.result == EFI_SUCCESS) {
        EXPECT_EQ(key.UnicodeChar, u'k');
      }
      // Console input is checked first, so without it no timer is created.
      if (c.con_in) {
        EXPECT_EQ(graphics.created_event_types, std::vector<u32>{EVT_TIMER});
      } else {
        EXPECT_TRUE(graphics.created_event_types.empty());
      }
      if (c.create == EFI_SUCCESS && c.con_in) {
        ASSERT_EQ(graphics.timer_settings.size(), 1u);
        EXPECT_EQ(graphics.timer_settings[0].event, graphics.timer_event());
        EXPECT_EQ(graphics.timer_settings[0].type, TimerRelative);
        EXPECT_EQ(graphics.timer_settings[0].trigger, 5'000'000'000u);
      }
      if (c.create == EFI_SUCCESS && c.set_timer == EFI_SUCCESS && c.con_in) {
        ASSERT_EQ(graphics.waits.size(), 1u);
        // The order matters: the key event comes first, so a reported index of 0 means a key and 1
        // means the time-out.
        EXPECT_EQ(graphics.waits[0], (std::vector<EFI_EVENT>{graphics.key_event(), graphics.timer_event()}));
      } else {
        EXPECT_TRUE(graphics.waits.empty());
      }
      // Once created, the timer has to be closed however the wait ends, even when setting it or
      // waiting fails; otherwise the event would leak.
      EXPECT_EQ(graphics.closed_events,
                c.timer_closed ? std::vector<EFI_EVENT>{graphics.timer_event()} : std::vector<EFI_EVENT>{});
    }
    // Through the mode list: anything but a key or the time-out stalls.
    {
      fake_firmware firmware;
      fake_graphics graphics(firmware);
      if (!c.con_in) graphics.remove_con_in();
      graphics.create_event_status = c.create;
      graphics.set_timer_status = c.set_timer;
      graphics.wait_status = c.wait;
      graphics.wait_index = c.index;
      graphics.read_key_status = c.read;
      graphics_request = {};
      parse_video_option("list");
      graphics.add_gop({{640, 480, PixelRedGreenBlueReserved8BitPerColor}}, 0);
      screen_info screen;
      setup_graphics(&screen);
      // A time-out is a normal end of the wait. Other results print the error and stall for ten
      // seconds instead, so the list stays readable either way.
      bool waited = c.result == EFI_SUCCESS || c.result == EFI_TIMEOUT;
      std::u16string text = firmware.console_text();
      EXPECT_EQ(text.find(key_error) != std::u16string::npos, !waited);
      EXPECT_EQ(graphics.stalls, waited ? std::vector<UINTN>{} : std::vector<UINTN>{ten_seconds_us});
      // The fake records the setting even when it returns an error, so this check does not depend
      // on set_timer. Ten seconds make 100,000,000 units.
      if (c.con_in && c.create == EFI_SUCCESS) {
        EXPECT_EQ(graphics.timer_settings.at(0).trigger, u64{ten_seconds_us} * 10);
      }
      // A failed wait does not stop the graphics setup; the screen is still filled in.
      EXPECT_EQ(screen.fb_width, 640);
    }
  }
}

}  // namespace
}  // namespace boot
