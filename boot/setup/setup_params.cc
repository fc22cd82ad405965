#include <boot/setup/stage.h>

namespace boot {

boot_params setup_boot_params;

}  // namespace boot
