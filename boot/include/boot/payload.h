// Where the running image carries its payload container: one XZ stream and its
// u32 decoded length, packed_length bytes in all (image_constants).
#pragma once

#include <boot/types.h>

namespace boot {

// Image build: the payload inside the running (on the legacy road: moved)
// copy of the 32-bit part. Host build: whatever hosted_payload points to.
const u8* payload_start();

#if defined(BOOT_HOSTED)
extern const u8* hosted_payload;
#endif

}  // namespace boot
