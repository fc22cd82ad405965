#include <boot/header_extension.h>

namespace boot {

__attribute__((section(".rodata.header_extension"))) constexpr header_extension_record header_extension = {
    .extension_magic = header_extension_magic,
    .extension_size = sizeof(header_extension_record),
    .extension_total_size = sizeof(header_extension_record),
    .setup_data_type_max = header_extension_type_max,
};

}  // namespace boot
