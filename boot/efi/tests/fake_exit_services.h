// ExitBootServices for the fake firmware. Like a firmware's it refuses a key
// that is not the current map's with EFI_INVALID_PARAMETER; the map can be
// made to grow by one page of boot-services data just before an exit, as an
// allocation by a timer event would make it.
#pragma once

#include <boot/efi/status.h>
#include <boot/efi/types.h>

#include <vector>

#include "fake_firmware.h"

namespace boot::testing {

struct exit_call {
  EFI_HANDLE image;
  UINTN key;
  u32 firmware_calls;  // fake_firmware::total_calls() when it came
};

class fake_exit_services {
 public:
  explicit fake_exit_services(fake_firmware& firmware);
  ~fake_exit_services();
  fake_exit_services(const fake_exit_services&) = delete;
  fake_exit_services& operator=(const fake_exit_services&) = delete;

  // The map grows right before each of the next `times` exit calls.
  void change_map_before_exit(u32 times) { changes_ = times; }
  // The next exit call answers status and does nothing else.
  void fail_next_exit(EFI_STATUS status) { failure_ = status; }

  const std::vector<exit_call>& exits() const { return exits_; }
  bool exited() const { return exited_; }
  // fake_firmware::total_calls() when boot services ended.
  u32 calls_at_exit() const { return calls_at_exit_; }

 private:
  static EFI_STATUS EFIAPI exit_boot_services(EFI_HANDLE image, UINTN key);

  fake_firmware& firmware_;
  u32 changes_ = 0;
  EFI_STATUS failure_ = EFI_SUCCESS;
  std::vector<exit_call> exits_;
  bool exited_ = false;
  u32 calls_at_exit_ = 0;
  u64 growth_address_ = 0x200000000;
};

}  // namespace boot::testing
