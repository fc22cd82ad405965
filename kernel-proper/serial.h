// COM1, the only output of the kernel proper.
#pragma once

#include <stdint.h>

namespace kernel_proper {

void serial_setup();
void serial_write(const char* text);

}  // namespace kernel_proper
