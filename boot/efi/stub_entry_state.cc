#include <boot/efi/stub_entry.h>

namespace boot {

EFI_LOADED_IMAGE_PROTOCOL* stub_loaded_image;
EFI_DXE_SERVICES* dxe_services;
EFI_MEMORY_ATTRIBUTE_PROTOCOL* memory_attribute_protocol;
const char* placement_override_option;

}  // namespace boot
