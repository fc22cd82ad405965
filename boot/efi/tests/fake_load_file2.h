// A boot manager's initial-RAM-disk handle for host tests: LocateDevicePath
// finds it on the stub's vendor path, and its LOAD_FILE2 protocol hands out
// the data with scriptable answers.
#pragma once

#include <boot/efi/load_file2.h>
#include <boot/efi/status.h>

#include <optional>
#include <vector>

#include "fake_firmware.h"

namespace boot::testing {

struct load_file_call {
  const void* file_path;
  bool boot_policy;
  UINTN size_in;
  bool buffer_given;
};

class fake_load_file2 {
 public:
  explicit fake_load_file2(fake_firmware& firmware);
  ~fake_load_file2();
  fake_load_file2(const fake_load_file2&) = delete;
  fake_load_file2& operator=(const fake_load_file2&) = delete;

  // Puts the handle in place; without it LocateDevicePath finds nothing.
  void offer(std::vector<u8> data);

  // The answer to a call without room: status and the size reported.
  EFI_STATUS probe_status = EFI_BUFFER_TOO_SMALL;
  bool probe_reports_zero = false;
  EFI_STATUS load_status = EFI_SUCCESS;
  // The size a successful load reports, when set; the data's size otherwise.
  std::optional<UINTN> loaded_size;

  const std::vector<load_file_call>& calls() const { return calls_; }
  // The device path bytes each LocateDevicePath call was given (24 read).
  const std::vector<std::vector<u8>>& located_paths() const { return located_paths_; }
  // Where LocateDevicePath left the path cursor.
  const void* remaining_path() const { return remaining_; }

 private:
  struct binding {
    EFI_LOAD_FILE2_PROTOCOL protocol;
    fake_load_file2* owner;
  };
  static EFI_STATUS EFIAPI locate_device_path(const EFI_GUID* protocol, void** device_path, EFI_HANDLE* device);
  static EFI_STATUS EFIAPI load_file(EFI_LOAD_FILE2_PROTOCOL* self, EFI_DEVICE_PATH_PROTOCOL* file_path,
                                     bool boot_policy, UINTN* buffer_size, void* buffer);

  fake_firmware& firmware_;
  binding binding_{{load_file}, this};
  bool offered_ = false;
  std::vector<u8> data_;
  std::vector<load_file_call> calls_;
  std::vector<std::vector<u8>> located_paths_;
  const void* remaining_ = nullptr;
};

}  // namespace boot::testing
