#include <boot/efi/memory_services.h>
#include <boot/efi/system_table.h>

namespace boot {

EFI_STATUS allocate_pages_below(u32 size, u32* address, u32 limit) {
  // The last byte of the page before the one that holds limit + 1; 4 GiB - 1
  // stays. Below the first page's end that would wrap to 4 GiB.
  if (limit < efi_page_size - 1) return EFI_OUT_OF_RESOURCES;
  u32 last_byte = ((limit + 1) & ~(efi_page_size - 1)) - 1;
  EFI_PHYSICAL_ADDRESS memory = last_byte;
  EFI_STATUS status = boot_services()->AllocatePages(AllocateMaxAddress, EfiLoaderData, pages_for(size), &memory);
  if (status == EFI_SUCCESS) *address = static_cast<u32>(memory);
  return status;
}

void release_pages(u32 size, u32 address) {
  if (size == 0) return;
  boot_services()->FreePages(EFI_PHYSICAL_ADDRESS{address}, pages_for(size));
}

}  // namespace boot
