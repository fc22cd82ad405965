/*
 * Patches the fake firmware's boot services table with static functions that answer from scripted
 * displays and record the calls tests look at. The services carry no object argument, so they find
 * the instance through a file-level pointer that lives from constructor to destructor. A caller
 * lists handles with locate_handle, turns each into a protocol with handle_protocol, then queries
 * or sets modes on it. The firmware object must outlive the instance, because the destructor
 * writes its table back.
 */
#include "fake_graphics.h"

#include <boot/efi/console_out_device.h>
#include <boot/efi/locate_handle.h>
#include <boot/efi/pci_io.h>
#include <gtest/gtest.h>

#include <cstring>

namespace boot::testing {

namespace {

fake_graphics* current = nullptr;
// Leftover entries filled with this byte are neither null nor a display's address, so a caller
// that looks one up lands in handle_protocol's ADD_FAILURE.
constexpr u8 stale_byte = 0xC5;

}  // namespace

// Rewrites current_info in place, so the Info pointer set by add_gop stays valid across mode
// changes. The at() throws on a mode outside the list; set_mode checks the range first, add_gop
// relies on the throw.
void fake_display::select(u32 mode) {
  const fake_mode& m = modes.at(mode);
  gop_mode.Mode = mode;
  current_info = {};
  current_info.HorizontalResolution = m.width;
  current_info.VerticalResolution = m.height;
  current_info.PixelFormat = m.format;
  current_info.PixelInformation = m.masks;
  // A width of 1366 with pixels_per_line 1376 gives a scan line of 1376; with 0 it gives 1366.
  current_info.PixelsPerScanLine = m.pixels_per_line != 0 ? m.pixels_per_line : m.width;
}

fake_graphics::fake_graphics(fake_firmware& firmware) : firmware_(firmware) {
  current = this;
  EFI_BOOT_SERVICES* bs = firmware_.system_table().BootServices;
  // The copy must be taken before the entries are replaced: handle_protocol forwards through it,
  // and would call itself without end if it held the new entry.
  saved_services_ = *bs;
  bs->LocateHandle = locate_handle;
  bs->HandleProtocol = handle_protocol;
  bs->CreateEvent = create_event;
  bs->SetTimer = set_timer;
  bs->WaitForEvent = wait_for_event;
  bs->CloseEvent = close_event;
  bs->Stall = stall;
  con_in_.ReadKeyStroke = read_key_stroke;
  con_in_.WaitForKey = key_event();
  firmware_.system_table().ConIn = &con_in_;
}

// Puts the whole table back, which also undoes changes made to it by others since the constructor.
// Fakes that patch the same table must therefore be destroyed in reverse order of construction.
fake_graphics::~fake_graphics() {
  *firmware_.system_table().BootServices = saved_services_;
  firmware_.system_table().ConIn = nullptr;
  current = nullptr;
}

fake_display& fake_graphics::add_gop(std::vector<fake_mode> modes, u32 current_mode, u64 frame_buffer) {
  // A deque leaves existing elements in place when it grows at the end, so returned references,
  // handles and the protocol's inner pointers stay valid as displays are added.
  fake_display& d = displays_.emplace_back();
  d.has_gop = true;
  d.modes = std::move(modes);
  d.gop.QueryMode = query_mode;
  d.gop.SetMode = set_mode;
  d.gop.Mode = &d.gop_mode;
  d.gop_mode.MaxMode = static_cast<u32>(d.modes.size());
  d.gop_mode.Info = &d.current_info;
  d.gop_mode.SizeOfInfo = sizeof(d.current_info);
  d.gop_mode.FrameBufferBase = frame_buffer;
  d.select(current_mode);
  return d;
}

fake_display& fake_graphics::add_uga(u32 width, u32 height, pci_io_answer pci_io) {
  fake_display& d = displays_.emplace_back();
  d.has_uga = true;
  d.uga.GetMode = uga_get_mode;
  d.uga_width = width;
  d.uga_height = height;
  d.pci_io = pci_io;
  return d;
}

// Compares addresses instead of casting the handle, so an unknown handle gives null and is never
// dereferenced.
fake_display* fake_graphics::display_of(EFI_HANDLE handle) {
  for (auto& d : current->displays_) {
    if (d.handle() == handle) return &d;
  }
  return nullptr;
}

// Serves the usual two calls. With three matching displays and 8-byte handles, the probe reports
// 24; if vanished is 1, the listing then writes 16 bytes, reports 16 and leaves the last 8 stale.
EFI_STATUS EFIAPI fake_graphics::locate_handle(EFI_LOCATE_SEARCH_TYPE search, const EFI_GUID* protocol, void* key,
                                               UINTN* size, EFI_HANDLE* buffer) {
  fake_graphics& f = *current;
  EXPECT_EQ(search, locate_by_protocol);
  EXPECT_EQ(key, nullptr);
  bool gop = *protocol == EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID;
  bool uga = *protocol == EFI_UGA_DRAW_PROTOCOL_GUID;
  if (!gop && !uga) return EFI_NOT_FOUND;
  const listing_faults& faults = gop ? f.gop_faults : f.uga_faults;
  // Whether a buffer is given, not the call count, decides which fault applies. An injected status
  // leaves *size untouched.
  if (buffer == nullptr && faults.probe) return *faults.probe;
  if (buffer != nullptr && faults.listing) return *faults.listing;

  std::vector<EFI_HANDLE> listed;
  for (auto& d : f.displays_) {
    if (gop ? d.has_gop : d.has_uga) listed.push_back(d.handle());
  }
  if (listed.empty()) return EFI_NOT_FOUND;
  UINTN needed = static_cast<UINTN>(listed.size() * sizeof(EFI_HANDLE));
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  // Applied after the room check, so the buffer must still fit the full count. The min keeps the
  // subtraction from wrapping: vanished 5 with two displays leaves none, reported as success with
  // size 0.
  listed.resize(listed.size() - std::min<size_t>(faults.vanished, listed.size()));
  // Fills as many bytes as the caller claims to have, so *size must not exceed the real buffer.
  std::memset(buffer, stale_byte, *size);
  std::memcpy(buffer, listed.data(), listed.size() * sizeof(EFI_HANDLE));
  *size = static_cast<UINTN>(listed.size() * sizeof(EFI_HANDLE));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_graphics::handle_protocol(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface) {
  fake_graphics& f = *current;
  fake_display* d = display_of(handle);
  // Checked before the protocol, so even lookups that would be forwarded need a display's handle.
  if (d == nullptr) {
    ADD_FAILURE() << "HandleProtocol on a handle no listing gave out";
    return EFI_INVALID_PARAMETER;
  }
  if (*protocol == EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID) {
    // With gop_lookup_fails the handle is still listed, and only this lookup refuses it.
    if (!d->has_gop || d->gop_lookup_fails) return EFI_UNSUPPORTED;
    *interface = &d->gop;
    return EFI_SUCCESS;
  }
  if (*protocol == EFI_CONSOLE_OUT_DEVICE_GUID) {
    // The marker only supplies a non-null address; there is no protocol behind it to call.
    if (!d->console_out) return EFI_UNSUPPORTED;
    *interface = &f.console_marker_;
    return EFI_SUCCESS;
  }
  if (*protocol == EFI_UGA_DRAW_PROTOCOL_GUID) {
    if (!d->has_uga) return EFI_UNSUPPORTED;
    *interface = &d->uga;
    return EFI_SUCCESS;
  }
  if (*protocol == EFI_PCI_IO_PROTOCOL_GUID) {
    switch (d->pci_io) {
      case pci_io_answer::absent: return EFI_UNSUPPORTED;
      case pci_io_answer::present: *interface = &f.pci_io_marker_; return EFI_SUCCESS;
      case pci_io_answer::null_interface: *interface = nullptr; return EFI_SUCCESS;
    }
  }
  // Goes through the saved entry, since the live table's entry is this function.
  return f.saved_services_.HandleProtocol(handle, protocol, interface);
}

EFI_STATUS EFIAPI fake_graphics::query_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, u32 mode, UINTN* size,
                                            EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** info) {
  // The cast holds because gop is the first member of fake_display.
  auto* d = reinterpret_cast<fake_display*>(self);
  d->queries.push_back(mode);
  if (mode >= d->modes.size()) return EFI_INVALID_PARAMETER;
  const fake_mode& m = d->modes[mode];
  if (m.query_fails) return EFI_DEVICE_ERROR;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION full{};
  full.HorizontalResolution = m.width;
  full.VerticalResolution = m.height;
  full.PixelFormat = m.format;
  full.PixelInformation = m.masks;
  full.PixelsPerScanLine = m.pixels_per_line != 0 ? m.pixels_per_line : m.width;
  // An info_size below the structure's size truncates the copy; a larger one leaves the extra tail
  // as filler.
  const u32 block_size = m.info_size.value_or(sizeof(full));
  *size = block_size;
  if (m.null_block) {
    *info = nullptr;
    return EFI_SUCCESS;
  }
  // Exactly the bytes the block is said to hold; a longer one ends in 0xEE.
  void* block = nullptr;
  // The block comes from the firmware's own pool service, which is not replaced here, and the
  // caller is the one to free it.
  EFI_STATUS status = current->firmware_.system_table().BootServices->AllocatePool(EfiBootServicesData, block_size,
                                                                                   &block);
  if (status != EFI_SUCCESS) return status;
  std::memset(block, 0xEE, block_size);
  std::memcpy(block, &full, block_size < sizeof(full) ? block_size : sizeof(full));
  *info = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION*>(block);
  return EFI_SUCCESS;
}

// Each attempt is recorded, even a refused one; on failure the current mode stays as it was.
EFI_STATUS EFIAPI fake_graphics::set_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, u32 mode) {
  auto* d = reinterpret_cast<fake_display*>(self);
  d->set_mode_calls.push_back(mode);
  if (d->set_mode_status != EFI_SUCCESS) return d->set_mode_status;
  if (mode >= d->modes.size()) return EFI_UNSUPPORTED;
  d->select(mode);
  return EFI_SUCCESS;
}

// The uga member is not first in fake_display, so the display is found by comparing addresses
// rather than by a cast.
EFI_STATUS EFIAPI fake_graphics::uga_get_mode(EFI_UGA_DRAW_PROTOCOL* self, u32* width, u32* height, u32* depth,
                                              u32* refresh) {
  for (auto& d : current->displays_) {
    if (&d.uga != self) continue;
    if (d.uga_status != EFI_SUCCESS) return d.uga_status;
    *width = d.uga_width;
    *height = d.uga_height;
    *depth = 24;
    *refresh = 60;
    return EFI_SUCCESS;
  }
  ADD_FAILURE() << "GetMode on an unknown UGA protocol";
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI fake_graphics::create_event(u32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, void* context,
                                              EFI_EVENT* event) {
  fake_graphics& f = *current;
  EXPECT_EQ(tpl, 0u);
  EXPECT_EQ(notify, nullptr);
  EXPECT_EQ(context, nullptr);
  f.created_event_types.push_back(type);
  if (f.create_event_status != EFI_SUCCESS) return f.create_event_status;
  *event = f.timer_event();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_graphics::set_timer(EFI_EVENT event, EFI_TIMER_DELAY type, u64 trigger) {
  fake_graphics& f = *current;
  f.timer_settings.push_back({event, type, trigger});
  return f.set_timer_status;
}

EFI_STATUS EFIAPI fake_graphics::wait_for_event(UINTN count, EFI_EVENT* events, UINTN* index) {
  fake_graphics& f = *current;
  // Copies the event array, so the record outlives the caller's storage.
  f.waits.emplace_back(events, events + count);
  if (f.wait_status != EFI_SUCCESS) return f.wait_status;
  *index = f.wait_index;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_graphics::close_event(EFI_EVENT event) {
  current->closed_events.push_back(event);
  return EFI_SUCCESS;
}

// Returns at once; only the requested time is kept.
EFI_STATUS EFIAPI fake_graphics::stall(UINTN microseconds) {
  current->stalls.push_back(microseconds);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_graphics::read_key_stroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* self, EFI_INPUT_KEY* key) {
  fake_graphics& f = *current;
  EXPECT_EQ(self, &f.con_in_);
  // Counted before the status is checked, so failed reads count too.
  ++f.key_reads;
  if (f.read_key_status != EFI_SUCCESS) return f.read_key_status;
  *key = {0, u'k'};
  return EFI_SUCCESS;
}

}  // namespace boot::testing
