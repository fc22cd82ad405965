// A cable between two controller models.
#pragma once

#include "vanta_nic.h"

namespace host {

// Joins two controllers back to back: what one puts on the wire the other
// receives, within the same call.
void connect_back_to_back(vanta_nic& a, vanta_nic& b);

}  // namespace host
