#include <boot/boot_params.h>

namespace boot {

boot_params* current_boot_params;

}  // namespace boot
