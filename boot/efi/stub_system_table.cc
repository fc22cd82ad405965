#include <boot/efi/system_table.h>

namespace boot {

EFI_SYSTEM_TABLE* stub_system_table;

}  // namespace boot
