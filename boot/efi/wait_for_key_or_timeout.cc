#include <boot/efi/graphics.h>
#include <boot/efi/system_table.h>
#include <boot/efi/timer_event.h>

namespace boot {

EFI_STATUS wait_for_key_or_timeout(u32 timeout_us, EFI_INPUT_KEY* key) {
  auto* con_in = static_cast<EFI_SIMPLE_TEXT_INPUT_PROTOCOL*>(stub_system_table->ConIn);
  if (con_in == nullptr) return EFI_UNSUPPORTED;
  EFI_BOOT_SERVICES* bs = boot_services();
  EFI_EVENT timer = nullptr;
  EFI_STATUS status = bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer);
  if (status != EFI_SUCCESS) return status;
  status = bs->SetTimer(timer, TimerRelative, u64{timeout_us} * timer_units_per_microsecond);
  if (status == EFI_SUCCESS) {
    EFI_EVENT events[] = {con_in->WaitForKey, timer};
    UINTN index = 0;
    status = bs->WaitForEvent(2, events, &index);
    if (status == EFI_SUCCESS) status = index == 0 ? con_in->ReadKeyStroke(con_in, key) : EFI_TIMEOUT;
  }
  bs->CloseEvent(timer);
  return status;
}

}  // namespace boot
