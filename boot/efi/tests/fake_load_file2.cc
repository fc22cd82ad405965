/*
 * Answers LocateDevicePath with a marker handle once data is offered, and serves that data through
 * a LOAD_FILE2 protocol registered with the fake firmware. The locate function finds its instance
 * through a file-level pointer, while load_file gets there through the binding around the
 * protocol. Both record their calls.
 */
#include "fake_load_file2.h"

#include <gtest/gtest.h>

#include <cstring>

namespace boot::testing {

namespace {

fake_load_file2* current = nullptr;
int handle_mark;

// A 4-byte node header and a 16-byte GUID; the 4-byte end node brings the whole path to 24.
constexpr size_t vendor_node_length = 20;
constexpr size_t whole_path_length = 24;

}  // namespace

fake_load_file2::fake_load_file2(fake_firmware& firmware) : firmware_(firmware) {
  if (current != nullptr) ADD_FAILURE() << "two fake LOAD_FILE2 handles at once";
  current = this;
  firmware_.system_table().BootServices->LocateDevicePath = locate_device_path;
}

fake_load_file2::~fake_load_file2() {
  firmware_.system_table().BootServices->LocateDevicePath = nullptr;
  current = nullptr;
}

void fake_load_file2::offer(std::vector<u8> data) {
  data_ = std::move(data);
  offered_ = true;
  firmware_.offer_protocol(EFI_LOAD_FILE2_PROTOCOL_GUID, &binding_.protocol);
}

EFI_STATUS EFIAPI fake_load_file2::locate_device_path(const EFI_GUID* protocol, void** device_path,
                                                      EFI_HANDLE* device) {
  fake_load_file2& f = *current;
  const u8* path = static_cast<const u8*>(*device_path);
  // Recorded before any check, so refused lookups show up too; the path must have 24 readable
  // bytes.
  f.located_paths_.emplace_back(path, path + whole_path_length);
  if (!f.offered_ || !(*protocol == EFI_LOAD_FILE2_PROTOCOL_GUID)) return EFI_NOT_FOUND;
  // The handle carries the vendor node; the end node is what remains.
  *device_path = const_cast<u8*>(path + vendor_node_length);
  f.remaining_ = *device_path;
  *device = &handle_mark;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_load_file2::load_file(EFI_LOAD_FILE2_PROTOCOL* self, EFI_DEVICE_PATH_PROTOCOL* file_path,
                                             bool boot_policy, UINTN* buffer_size, void* buffer) {
  // protocol is the first member of binding, so its address is also the binding's.
  fake_load_file2& f = *reinterpret_cast<binding*>(self)->owner;
  f.calls_.push_back({file_path, boot_policy, *buffer_size, buffer != nullptr});
  // A short buffer is answered like a missing one, and nothing is copied.
  if (buffer == nullptr || *buffer_size < f.data_.size()) {
    *buffer_size = f.probe_reports_zero ? 0 : static_cast<UINTN>(f.data_.size());
    return f.probe_status;
  }
  if (f.load_status != EFI_SUCCESS) return f.load_status;
  std::memcpy(buffer, f.data_.data(), f.data_.size());
  *buffer_size = f.loaded_size.value_or(static_cast<UINTN>(f.data_.size()));
  return EFI_SUCCESS;
}

}  // namespace boot::testing
