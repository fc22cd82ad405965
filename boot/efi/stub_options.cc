#include <boot/efi/stub_options.h>

namespace boot {

stub_option_flags stub_options;

}  // namespace boot
