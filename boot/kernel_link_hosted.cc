#include <boot/kernel_link.h>

namespace boot {

u32 kernel_relocation_limit;

}  // namespace boot
