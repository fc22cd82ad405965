#include <boot/arch/x86.h>
#include <boot/halt.h>

namespace boot {

void halt_forever() {
  for (;;) x86::hlt();
}

}  // namespace boot
