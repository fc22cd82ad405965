#include <boot/halt.h>

namespace boot {

void halt_forever() { throw halted{}; }

}  // namespace boot
