// A stand-in for the TPM measurement: records each request and answers with a
// settable status.
#pragma once

#include <boot/efi/status.h>
#include <boot/types.h>

#include <vector>

namespace boot::testing {

struct measurement {
  u32 address;
  u32 size;
  u32 event_index;
  bool operator==(const measurement&) const = default;
};

struct measurement_log {
  std::vector<measurement> requests;
  EFI_STATUS result = EFI_SUCCESS;
};

// Cleared by each test fixture that uses it.
extern measurement_log measurements;

}  // namespace boot::testing
