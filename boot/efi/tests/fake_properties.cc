/*
 * Offers a device properties protocol whose get_all copies out a blob, with size and status
 * answers a test can override. Calls reach the instance through a file-level pointer, valid until
 * the destructor.
 */
#include "fake_properties.h"

#include <gtest/gtest.h>

#include <cstring>

namespace boot::testing {

namespace {

fake_properties* current = nullptr;

}  // namespace

fake_properties::fake_properties(fake_firmware& firmware, std::vector<u8> contents) : blob(std::move(contents)) {
  current = this;
  protocol.version = device_properties_version;
  protocol.get_all = get_all;
  firmware.offer_protocol(DEVICE_PROPERTIES_PROTOCOL_GUID, &protocol);
}

fake_properties::~fake_properties() { current = nullptr; }

EFI_STATUS EFIAPI fake_properties::get_all(device_properties_protocol* self, void* buffer, u32* size) {
  fake_properties& f = *current;
  EXPECT_EQ(self, &f.protocol);
  ++f.calls;
  // Each call with a buffer uses up one growth entry. A 100-byte blob with growth of 20 turns away
  // a 100-byte buffer, reports 120, and succeeds on the retry if no entries remain.
  if (buffer != nullptr && !f.growth.empty()) {
    f.blob.resize(f.blob.size() + f.growth.front(), 0x99);
    f.growth.erase(f.growth.begin());
  }
  if (buffer != nullptr && f.stuck_size) {
    *size = *f.stuck_size;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (buffer == nullptr && f.probe_size) {
    *size = *f.probe_size;
    return EFI_BUFFER_TOO_SMALL;
  }
  u32 needed = static_cast<u32>(f.blob.size());
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, f.blob.data(), needed);
  *size = f.copied_size.value_or(needed);
  // Returned after the copy, so even an error status leaves buffer and size filled.
  return f.copy_status;
}

}  // namespace boot::testing
