/*
 * Implements the PCR measurement call by logging each request in a shared global and returning its
 * preset result.
 */
#include "fake_measure.h"

#include <boot/efi/tpm_measure.h>

namespace boot::testing {

measurement_log measurements;

}  // namespace boot::testing

boot::EFI_STATUS boot::measure_into_pcr(u32 address, u32 size, u32 event_index) {
  testing::measurements.requests.push_back({address, size, event_index});
  return testing::measurements.result;
}
