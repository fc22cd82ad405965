// The Apple device-properties protocol for the fake firmware: a blob that
// may grow right before a copy, as a firmware's may between the size probe
// and the copy.
#pragma once

#include <boot/efi/apple_properties.h>

#include <optional>
#include <vector>

#include "fake_firmware.h"

namespace boot::testing {

class fake_properties {
 public:
  // Offers the protocol through LocateProtocol.
  explicit fake_properties(fake_firmware& firmware, std::vector<u8> blob);
  ~fake_properties();
  fake_properties(const fake_properties&) = delete;
  fake_properties& operator=(const fake_properties&) = delete;

  device_properties_protocol protocol{};
  std::vector<u8> blob;
  // Bytes added before each of the next copies into a buffer, in order.
  std::vector<u32> growth;
  // What a copy that fits answers.
  EFI_STATUS copy_status = EFI_SUCCESS;
  // When set, the size a copy that fits answers instead of the blob's.
  std::optional<u32> copied_size;
  // When set, every copy into a buffer answers EFI_BUFFER_TOO_SMALL with this
  // size, as a broken firmware may whatever room it is given.
  std::optional<u32> stuck_size;
  // When set, what the size probe answers instead of the blob's size.
  std::optional<u32> probe_size;
  u32 calls = 0;

 private:
  static EFI_STATUS EFIAPI get_all(device_properties_protocol* self, void* buffer, u32* size);
};

}  // namespace boot::testing
