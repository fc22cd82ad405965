/*
 * Crosses the two on_wire callbacks into receive calls.
 */
#include "vanta_wire.h"

namespace host {

void connect_back_to_back(vanta_nic& a, vanta_nic& b) {
  // Held by reference: both controllers must outlive these callbacks.
  a.on_wire = [&b](const std::vector<uint8_t>& frame) { b.receive(frame); };
  b.on_wire = [&a](const std::vector<uint8_t>& frame) { a.receive(frame); };
}

}  // namespace host
