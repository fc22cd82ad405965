#include <boot/console.h>
#include <boot/halt.h>

namespace boot {

void fatal_error(const char* text) {
  console_warn(text);
  console_write(" -- System halted");
  halt_forever();
}

void overflow_detected() { fatal_error("detected buffer overflow"); }

}  // namespace boot
