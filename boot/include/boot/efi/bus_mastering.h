// Stopping DMA of PCI devices before the exit from boot services: the
// firmware's drivers let go of every device off bus 0 (display controllers
// excepted), and every PCI-to-PCI bridge loses bus mastering.
#pragma once

namespace boot {

// Reports its failures on the console; no result.
void stop_bridge_bus_mastering();

}  // namespace boot
