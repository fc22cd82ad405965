#include <boot/payload.h>

// Placed by the image's linker script; hidden so it is reached relative to the
// code, wherever the image runs.
extern "C" __attribute__((visibility("hidden"))) const boot::u8 payload[];

namespace boot {

const u8* payload_start() { return payload; }

}  // namespace boot
