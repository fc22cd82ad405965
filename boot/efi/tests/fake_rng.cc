/*
 * Answers GetRNG from a script and logs each request, filling buffers from a byte counter that
 * runs on from one successful call to the next.
 */
#include "fake_rng.h"

namespace boot::testing {

EFI_STATUS EFIAPI fake_rng::get_rng(EFI_RNG_PROTOCOL* self, const EFI_RNG_ALGORITHM* algorithm, UINTN length,
                                    u8* value) {
  // The cast works because protocol is the first member of binding, so both have the same address.
  fake_rng* f = reinterpret_cast<binding*>(self)->owner;
  f->requests.push_back({algorithm == nullptr ? std::nullopt : std::optional<EFI_GUID>(*algorithm), length});
  EFI_STATUS status = EFI_SUCCESS;
  if (!f->script.empty()) {
    status = f->script.front();
    f->script.pop_front();
  }
  if (status == EFI_SUCCESS) {
    for (UINTN i = 0; i < length; ++i) value[i] = f->next_byte++;
  }
  return status;
}

}  // namespace boot::testing
