#include <boot/efi/runtime_services.h>
#include <boot/efi/security_state.h>

namespace boot {

void request_memory_overwrite() {
  EFI_RUNTIME_SERVICES* rt = runtime_services();
  const CHAR16* name = u"MemoryOverwriteRequestControl";
  UINTN size = 0;
  if (rt->GetVariable(name, &MEMORY_ONLY_RESET_CONTROL_GUID, nullptr, &size, nullptr) == EFI_NOT_FOUND) return;
  const u8 overwrite = 1;
  (void)rt->SetVariable(name, &MEMORY_ONLY_RESET_CONTROL_GUID,
                        EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                        sizeof(overwrite), &overwrite);
}

}  // namespace boot
