#include <boot/efi/pci_handles.h>
#include <boot/efi/pci_io.h>
#include <boot/efi/system_table.h>

namespace boot {

namespace {

constexpr EFI_LOCATE_SEARCH_TYPE ByProtocol = 2;

}  // namespace

pci_handle_result locate_pci_io_handles(EFI_HANDLE** handles, u32* count, EFI_STATUS* status) {
  EFI_BOOT_SERVICES* bs = boot_services();
  UINTN size = 0;
  *status = bs->LocateHandle(ByProtocol, &EFI_PCI_IO_PROTOCOL_GUID, nullptr, &size, nullptr);
  if (*status != EFI_BUFFER_TOO_SMALL) return pci_handle_result::first_lookup;

  void* buffer = nullptr;
  if (bs->AllocatePool(EfiLoaderData, size, &buffer) != EFI_SUCCESS) return pci_handle_result::no_memory;
  auto* list = static_cast<EFI_HANDLE*>(buffer);
  if (bs->LocateHandle(ByProtocol, &EFI_PCI_IO_PROTOCOL_GUID, nullptr, &size, list) != EFI_SUCCESS) {
    bs->FreePool(list);
    return pci_handle_result::second_lookup;
  }
  *handles = list;
  *count = size / sizeof(EFI_HANDLE);
  return pci_handle_result::listed;
}

}  // namespace boot
