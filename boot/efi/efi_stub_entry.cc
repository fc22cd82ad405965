#include <boot/efi/apple_properties.h>
#include <boot/efi/console.h>
#include <boot/efi/exit_boot.h>
#include <boot/efi/graphics.h>
#include <boot/efi/initrd.h>
#include <boot/efi/measured_boot.h>
#include <boot/efi/memory_services.h>
#include <boot/efi/pci_option_roms.h>
#include <boot/efi/random_placement.h>
#include <boot/efi/random_seed.h>
#include <boot/efi/security_state.h>
#include <boot/efi/stub_entry.h>
#include <boot/efi/stub_options.h>
#include <boot/image_constants.h>
#include <boot/random.h>
#include <boot/unpack.h>

namespace boot {

namespace {

constexpr u32 placement_granule = 0x2000;
constexpr u32 placement_alignment = 0x1000000;
constexpr u32 placement_minimum = 0x1000000;
constexpr u32 placement_maximum = 0x1FFFFFFF;
constexpr u32 kernel_link_address = 0x1000000;
constexpr u32 initrd_hard_limit = 0xFFFFFFFF;
constexpr u32 ami_quirk_last_revision = 0x00020000;
constexpr char16_t ami_vendor[] = u"American Megatrends";

// Unit by unit up to the first difference, the terminator taking part, so a
// shorter vendor text is never read past its end.
bool firmware_vendor_is(const EFI_SYSTEM_TABLE* table, const char16_t* expected) {
  const CHAR16* vendor = table->FirmwareVendor;
  for (u32 i = 0;; ++i) {
    if (vendor[i] != expected[i]) return false;
    if (expected[i] == 0) return true;
  }
}

[[noreturn]] void fail(EFI_HANDLE image, EFI_STATUS status) {
  stub_log("\x01" "3ERROR: efi_stub_entry() failed!\n");
  exit_to_firmware(image, status);
}

void find_firmware_services() {
  dxe_services = static_cast<EFI_DXE_SERVICES*>(find_config_table(DXE_SERVICES_TABLE_GUID));
  if (dxe_services != nullptr && dxe_services->Hdr.Signature != DXE_SERVICES_SIGNATURE) {
    stub_log("\x01" "4WARNING: Ignoring DXE services table: invalid signature\n");
    dxe_services = nullptr;
  }
  boot_services()->LocateProtocol(&EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID, nullptr,
                                  reinterpret_cast<void**>(&memory_attribute_protocol));
}

u32 placement_size() {
  u32 size = image_constants.unpacked_length > image_constants.kernel_memory_size ? image_constants.unpacked_length
                                                                                   : image_constants.kernel_memory_size;
  return (size + placement_granule - 1) & ~(placement_granule - 1);
}

// Zero (the first fitting slot) with nokaslr; otherwise firmware randomness
// with boot_random mixed in, unless the firmware or the command line rules
// randomisation out. Only the low half takes part in the placement.
u32 placement_seed(const EFI_SYSTEM_TABLE* table, boot_params* params) {
  if (stub_options.nokaslr) return 0;
  u64 seed = 0;
  // Without firmware randomness the seed keeps what the call left in it.
  static_cast<void>(read_firmware_random(sizeof(seed), &seed));
  u32 low = static_cast<u32>(seed) ^ boot_random("EFI");
  if (table->Hdr.Revision <= ami_quirk_last_revision && firmware_vendor_is(table, ami_vendor)) {
    stub_log("\x01" "7DEBUG: AMI firmware v2.0 or older detected - disabling physical KASLR\n");
    low = 0;
  } else if (placement_override_option != nullptr) {
    stub_log("\x01" "6%s detected on the kernel command line - disabling physical KASLR\n", placement_override_option);
    low = 0;
  }
  params->protocol_header.load_flags |= load_flag_random_placement;
  return low;
}

}  // namespace

void efi_stub_entry(EFI_HANDLE image, EFI_SYSTEM_TABLE* table, boot_params* params) {
  current_boot_params = params;
  stub_system_table = table;
  if (table->Hdr.Signature != EFI_SYSTEM_TABLE_SIGNATURE) exit_to_firmware(image, EFI_INVALID_PARAMETER);

  find_firmware_services();
  const char* cmdline = reinterpret_cast<const char*>(params->protocol_header.command_line_address);
  placement_override_option = find_placement_override(cmdline);

  EFI_STATUS status = parse_stub_options(cmdline);
  if (status != EFI_SUCCESS) {
    stub_log("\x01" "3ERROR: Failed to parse options\n");
    fail(image, status);
  }

  const u32 size = placement_size();
  const u32 seed = placement_seed(table, params);
  u32 output = 0;
  status = allocate_random_placement(size, placement_alignment, &output, seed, EfiLoaderCode, placement_minimum,
                                     placement_maximum);
  if (status != EFI_SUCCESS) {
    stub_log("\x01" "3ERROR: Failed to decompress kernel\n");
    fail(image, status);
  }

  const u32 entry_offset = unpack_kernel(output, kernel_link_address, report_decompress_failure);
  if (entry_offset == unpack_failed) {
    release_pages(size, output);
    stub_log("\x01" "3ERROR: Failed to decompress kernel\n");
    fail(image, EFI_LOAD_ERROR);
  }

  status = make_range_executable(output, image_constants.kernel_text_size);
  if (status != EFI_SUCCESS) {
    stub_log("\x01" "3ERROR: Failed to decompress kernel\n");
    fail(image, status);
  }

  // The routine reports its own failure.
  initrd_table* initrd = nullptr;
  status = locate_and_load_initrd(stub_loaded_image, params->protocol_header.initrd_max_address, initrd_hard_limit,
                                  &initrd);
  if (status != EFI_SUCCESS) fail(image, status);
  if (initrd != nullptr && initrd->size != 0) {
    params->protocol_header.initrd_address = initrd->base;
    params->initrd_address_high = 0;
    params->protocol_header.initrd_size = initrd->size;
    params->initrd_size_high = 0;
  }

  if (params->secure_boot_state == secure_boot_not_determined)
    params->secure_boot_state = static_cast<u8>(query_secure_boot_mode());
  request_memory_overwrite();
  publish_random_seed();
  publish_tpm_event_log();
  setup_graphics(&params->screen_info);
  collect_pci_option_roms(params);
  // Only on Apple firmware; the routine tells by the vendor itself.
  collect_apple_properties(params);

  status = exit_boot(image, params);
  if (status != EFI_SUCCESS) {
    stub_log("\x01" "3ERROR: exit_boot() failed!\n");
    fail(image, status);
  }
  enter_kernel_proper(output + entry_offset, params);
}

}  // namespace boot
