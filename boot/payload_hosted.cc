/*
 * Returns the payload address held in hosted_payload, null until it is set.
 */
#include <boot/payload.h>

namespace boot {

const u8* hosted_payload;

const u8* payload_start() { return hosted_payload; }

}  // namespace boot
