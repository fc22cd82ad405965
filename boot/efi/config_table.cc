#include <boot/efi/memory_services.h>
#include <boot/efi/system_table.h>
#include <boot/string.h>

namespace boot {

void* find_config_table(EFI_GUID guid) {
  const EFI_CONFIGURATION_TABLE* tables = stub_system_table->ConfigurationTable;
  for (UINTN i = 0; i < stub_system_table->NumberOfTableEntries; ++i) {
    if (memcmp(&tables[i].VendorGuid, &guid, sizeof(guid)) == 0) return tables[i].VendorTable;
  }
  return nullptr;
}

}  // namespace boot
