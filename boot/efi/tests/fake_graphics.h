// Display handles for the fake firmware: graphics output protocols with mode
// lists, UGA displays, PCI I/O and console-output markers per handle, and a
// console input with a timer for the key wait. LocateHandle, HandleProtocol,
// the event services and Stall are answered here; HandleProtocol for other
// protocols goes on to the fake firmware. One instance at a time.
#pragma once

#include <boot/efi/graphics_output.h>
#include <boot/efi/status.h>
#include <boot/efi/text_input.h>
#include <boot/efi/uga_draw.h>

#include <deque>
#include <optional>
#include <vector>

#include "fake_firmware.h"

namespace boot::testing {

struct fake_mode {
  u32 width;
  u32 height;
  EFI_GRAPHICS_PIXEL_FORMAT format;
  EFI_PIXEL_BITMASK masks{};
  u32 pixels_per_line = 0;  // 0: the width
  bool query_fails = false;
  // QueryMode's block: its size (when set) and whether it is given at all.
  std::optional<u32> info_size = std::nullopt;
  bool null_block = false;
};

enum class pci_io_answer { absent, present, null_interface };

struct fake_display {
  // First, so that the protocol's address leads back to the display.
  EFI_GRAPHICS_OUTPUT_PROTOCOL gop{};
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE gop_mode{};
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION current_info{};
  std::vector<fake_mode> modes;
  bool has_gop = false;
  bool gop_lookup_fails = false;
  bool console_out = false;
  EFI_STATUS set_mode_status = EFI_SUCCESS;
  std::vector<u32> set_mode_calls;
  std::vector<u32> queries;

  EFI_UGA_DRAW_PROTOCOL uga{};
  bool has_uga = false;
  u32 uga_width = 0;
  u32 uga_height = 0;
  EFI_STATUS uga_status = EFI_SUCCESS;
  pci_io_answer pci_io = pci_io_answer::absent;

  EFI_HANDLE handle() { return this; }
  // Makes mode the current one, as a successful SetMode does.
  void select(u32 mode);
};

class fake_graphics {
 public:
  explicit fake_graphics(fake_firmware& firmware);
  ~fake_graphics();
  fake_graphics(const fake_graphics&) = delete;
  fake_graphics& operator=(const fake_graphics&) = delete;

  // Handles are listed in the order they are added.
  fake_display& add_gop(std::vector<fake_mode> modes, u32 current, u64 frame_buffer = 0x80000000);
  fake_display& add_uga(u32 width, u32 height, pci_io_answer pci_io);

  // Per protocol: the size probe (no buffer) or the listing answers with
  // this status instead; vanished makes the listing report that many handles
  // fewer than the probe counted, with stale bytes in the rest of the buffer.
  struct listing_faults {
    std::optional<EFI_STATUS> probe;
    std::optional<EFI_STATUS> listing;
    u32 vanished = 0;
  };
  listing_faults gop_faults;
  listing_faults uga_faults;

  // Console input and the timer.
  void remove_con_in() { firmware_.system_table().ConIn = nullptr; }
  EFI_STATUS create_event_status = EFI_SUCCESS;
  EFI_STATUS set_timer_status = EFI_SUCCESS;
  EFI_STATUS wait_status = EFI_SUCCESS;
  UINTN wait_index = 1;  // 0: a key came first
  EFI_STATUS read_key_status = EFI_SUCCESS;

  struct timer_setting {
    EFI_EVENT event;
    EFI_TIMER_DELAY type;
    u64 trigger;
  };
  std::vector<u32> created_event_types;
  std::vector<timer_setting> timer_settings;
  std::vector<std::vector<EFI_EVENT>> waits;
  std::vector<EFI_EVENT> closed_events;
  u32 key_reads = 0;
  std::vector<UINTN> stalls;

  EFI_EVENT key_event() { return &key_event_; }
  EFI_EVENT timer_event() { return &timer_event_; }

 private:
  static fake_display* display_of(EFI_HANDLE handle);
  static EFI_STATUS EFIAPI locate_handle(EFI_LOCATE_SEARCH_TYPE search, const EFI_GUID* protocol, void* key,
                                         UINTN* size, EFI_HANDLE* buffer);
  static EFI_STATUS EFIAPI handle_protocol(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface);
  static EFI_STATUS EFIAPI query_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, u32 mode, UINTN* size,
                                      EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** info);
  static EFI_STATUS EFIAPI set_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, u32 mode);
  static EFI_STATUS EFIAPI uga_get_mode(EFI_UGA_DRAW_PROTOCOL* self, u32* width, u32* height, u32* depth,
                                        u32* refresh);
  static EFI_STATUS EFIAPI create_event(u32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, void* context,
                                        EFI_EVENT* event);
  static EFI_STATUS EFIAPI set_timer(EFI_EVENT event, EFI_TIMER_DELAY type, u64 trigger);
  static EFI_STATUS EFIAPI wait_for_event(UINTN count, EFI_EVENT* events, UINTN* index);
  static EFI_STATUS EFIAPI close_event(EFI_EVENT event);
  static EFI_STATUS EFIAPI stall(UINTN microseconds);
  static EFI_STATUS EFIAPI read_key_stroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* self, EFI_INPUT_KEY* key);

  fake_firmware& firmware_;
  EFI_BOOT_SERVICES saved_services_;
  std::deque<fake_display> displays_;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL con_in_{};
  u8 key_event_ = 0;
  u8 timer_event_ = 0;
  u8 console_marker_ = 0;
  u8 pci_io_marker_ = 0;
};

}  // namespace boot::testing
