#include <boot/efi/console.h>
#include <boot/efi/load_options.h>
#include <boot/efi/memory_services.h>
#include <boot/efi/stub_entry.h>
#include <boot/string.h>

namespace {

constexpr boot::u8 loader_type_efi_stub = 0x21;
constexpr boot::u16 video_mode_normal = 0xFFFF;
constexpr boot::u32 initrd_max_address_efi = 0x7FFFFFFF;
constexpr boot::u32 below_4_gib = 0xFFFFFFFF;

}  // namespace

extern "C" void pe_image_entry(boot::EFI_HANDLE image, boot::EFI_SYSTEM_TABLE* table) {
  using namespace boot;
  clear_zero_initialised_area();
  stub_system_table = table;
  if (table->Hdr.Signature != EFI_SYSTEM_TABLE_SIGNATURE) exit_to_firmware(image, EFI_INVALID_PARAMETER);

  EFI_STATUS status = boot_services()->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                                      reinterpret_cast<void**>(&stub_loaded_image));
  if (status != EFI_SUCCESS) {
    stub_log("\x01" "3ERROR: Failed to get handle for LOADED_IMAGE_PROTOCOL\n");
    exit_to_firmware(image, status);
  }

  u32 page = 0;
  status = allocate_pages_below(sizeof(boot_params), &page, below_4_gib);
  if (status != EFI_SUCCESS) exit_to_firmware(image, status);
  auto* params = reinterpret_cast<boot_params*>(page);
  memset(params, 0, sizeof(boot_params));
  protocol_header& header = params->protocol_header;
  header.root_readonly = 1;
  header.video_mode = video_mode_normal;
  header.loader_type = loader_type_efi_stub;
  header.initrd_max_address = initrd_max_address_efi;

  u32 cmdline_size = 0;
  char* cmdline = convert_load_options_to_cmdline(stub_loaded_image, &cmdline_size);
  if (cmdline == nullptr) {
    release_pages(sizeof(boot_params), page);
    exit_to_firmware(image, EFI_OUT_OF_RESOURCES);
  }
  header.command_line_address = reinterpret_cast<u32>(cmdline);
  params->command_line_address_high = 0;

  efi_stub_entry(image, table, params);
}
