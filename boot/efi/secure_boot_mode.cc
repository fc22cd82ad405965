#include <boot/efi/console.h>
#include <boot/efi/runtime_services.h>
#include <boot/efi/security_state.h>

namespace boot {

u32 query_secure_boot_mode() {
  EFI_RUNTIME_SERVICES* rt = runtime_services();
  u8 secure_boot = 0;
  UINTN size = sizeof(secure_boot);
  EFI_STATUS status = rt->GetVariable(u"SecureBoot", &EFI_GLOBAL_VARIABLE, nullptr, &size, &secure_boot);
  if (status == EFI_NOT_FOUND) return secure_boot_disabled;
  if (status != EFI_SUCCESS) {
    stub_log("\x01" "3ERROR: Could not determine UEFI Secure Boot status.\n");
    return secure_boot_unknown;
  }

  u8 setup_mode = 0;
  size = sizeof(setup_mode);
  (void)rt->GetVariable(u"SetupMode", &EFI_GLOBAL_VARIABLE, nullptr, &size, &setup_mode);
  if (secure_boot == 0 || setup_mode == 1) return secure_boot_disabled;

  // The shim's "validation off" request counts only while it is volatile, so
  // a stale stored copy cannot switch Secure Boot off.
  u8 mok_state = 0;
  u32 attributes = 0;
  size = sizeof(mok_state);
  status = rt->GetVariable(u"MokSBStateRT", &MOK_VARIABLE_GUID, &attributes, &size, &mok_state);
  if (status == EFI_SUCCESS && (attributes & EFI_VARIABLE_NON_VOLATILE) == 0 && mok_state == 1) {
    return secure_boot_disabled;
  }

  stub_log("\x01" "6UEFI Secure Boot is enabled.\n");
  return secure_boot_enabled;
}

}  // namespace boot
