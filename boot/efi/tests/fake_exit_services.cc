/*
 * Hooks ExitBootServices into the fake firmware's boot services; the static hook finds its
 * instance through current, since the call carries no object. It records the call, grows the map
 * if asked, spends a planned failure, and only then compares the key.
 */
#include "fake_exit_services.h"

#include <gtest/gtest.h>

namespace boot::testing {

namespace {

fake_exit_services* current = nullptr;

}  // namespace

fake_exit_services::fake_exit_services(fake_firmware& firmware) : firmware_(firmware) {
  current = this;
  firmware_.system_table().BootServices->ExitBootServices = exit_boot_services;
}

fake_exit_services::~fake_exit_services() {
  firmware_.system_table().BootServices->ExitBootServices = nullptr;
  current = nullptr;
}

EFI_STATUS EFIAPI fake_exit_services::exit_boot_services(EFI_HANDLE image, UINTN key) {
  fake_exit_services& f = *current;
  if (f.exited_) ADD_FAILURE() << "ExitBootServices after boot services ended";
  f.exits_.push_back({image, key, f.firmware_.total_calls()});
  // set_memory_map bumps the key, so a key that was current until this call is refused below.
  if (f.changes_ > 0) {
    --f.changes_;
    auto map = f.firmware_.memory_map();
    map.push_back({EfiBootServicesData, f.growth_address_, 1});
    f.growth_address_ += 2 * efi_page_size;
    f.firmware_.set_memory_map(map);
  }
  if (f.failure_ != EFI_SUCCESS) {
    EFI_STATUS status = f.failure_;
    f.failure_ = EFI_SUCCESS;
    return status;
  }
  if (key != f.firmware_.map_key()) return EFI_INVALID_PARAMETER;
  f.exited_ = true;
  f.calls_at_exit_ = f.firmware_.total_calls();
  return EFI_SUCCESS;
}

}  // namespace boot::testing
