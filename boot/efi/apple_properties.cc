#include <boot/efi/apple_properties.h>
#include <boot/efi/console.h>
#include <boot/efi/setup_data_list.h>
#include <boot/efi/system_table.h>
#include <boot/setup_data.h>

namespace boot {

namespace {

constexpr char16_t apple[] = u"Apple";

}  // namespace

bool firmware_is_apple() {
  // Unit by unit, so that a shorter vendor text is not read past its end.
  const CHAR16* vendor = stub_system_table->FirmwareVendor;
  for (u32 i = 0; i < sizeof(apple) / sizeof(apple[0]); ++i) {
    if (vendor[i] != apple[i]) return false;
  }
  return true;
}

void collect_apple_properties(boot_params* params) {
  if (!firmware_is_apple()) return;
  EFI_BOOT_SERVICES* bs = boot_services();
  void* interface = nullptr;
  if (bs->LocateProtocol(&DEVICE_PROPERTIES_PROTOCOL_GUID, nullptr, &interface) != EFI_SUCCESS ||
      interface == nullptr) {
    return;
  }
  auto* properties = static_cast<device_properties_protocol*>(interface);
  if (properties->version != device_properties_version) {
    stub_log("\x01" "3ERROR: Unsupported properties proto version\n");
    return;
  }

  u32 size = 0;
  properties->get_all(properties, nullptr, &size);
  if (size == 0) return;

  // The blob may grow between the probe and the copy. A firmware that asks
  // for more room without asking for more bytes would never let the loop end,
  // and one that asks for more than a node can hold beside its header would
  // get a wrapped-around few bytes: both answers count as a failed copy.
  setup_data* node = nullptr;
  EFI_STATUS status;
  u32 given;
  for (;;) {
    if (size > 0xFFFFFFFF - sizeof(setup_data)) return;
    void* pool = nullptr;
    if (bs->AllocatePool(EfiLoaderData, size + sizeof(setup_data), &pool) != EFI_SUCCESS) {
      stub_log("\x01" "3ERROR: Failed to allocate memory for 'properties'\n");
      return;
    }
    node = static_cast<setup_data*>(pool);
    given = size;
    status = properties->get_all(properties, node->data, &size);
    if (status != EFI_BUFFER_TOO_SMALL || size <= given) break;
    bs->FreePool(node);
  }

  // A failed copy leaves the node's data undefined, and a size beyond the
  // room given would make len claim bytes past the node: the kernel proper
  // must take neither for properties.
  if (status != EFI_SUCCESS || size > given) {
    bs->FreePool(node);
    return;
  }
  node->next = 0;
  node->type = setup_data_apple_properties;
  node->len = size;
  if (!append_setup_data(params, node)) bs->FreePool(node);
}

}  // namespace boot
