// A random-number protocol for host tests: answers each GetRNG call with the
// next scripted status (success once the script runs out) and fills the
// buffer with a counting pattern on success.
#pragma once

#include <boot/efi/rng.h>
#include <boot/efi/status.h>

#include <deque>
#include <optional>
#include <vector>

namespace boot::testing {

struct rng_request {
  std::optional<EFI_GUID> algorithm;  // empty: the default
  UINTN length;
};

class fake_rng {
 public:
  fake_rng() = default;
  fake_rng(const fake_rng&) = delete;
  fake_rng& operator=(const fake_rng&) = delete;

  EFI_RNG_PROTOCOL* interface() { return &binding_.protocol; }

  std::deque<EFI_STATUS> script;
  std::vector<rng_request> requests;
  u8 next_byte = 0x10;

 private:
  struct binding {
    EFI_RNG_PROTOCOL protocol;
    fake_rng* owner;
  };
  static EFI_STATUS EFIAPI get_rng(EFI_RNG_PROTOCOL* self, const EFI_RNG_ALGORITHM* algorithm, UINTN length,
                                   u8* value);

  binding binding_{{nullptr, get_rng}, this};
};

}  // namespace boot::testing
