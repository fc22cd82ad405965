// Faults that the host finds in module behaviour (a spin lock taken twice,
// sleeping with interrupts off, a block freed twice, memory left behind at
// unload...). Each is printed to the kernel log at error level as "BUG: ..."
// and kept, so that tests can require that none happened; the host then goes
// on as safely as it can.
#pragma once

#include <string>
#include <vector>

namespace host {

void report_fault(const std::string& what);
std::vector<std::string> kernel_faults();
void clear_kernel_faults();

}  // namespace host
