#include <boot/efi/console.h>
#include <boot/efi/initrd.h>
#include <boot/efi/load_file2.h>
#include <boot/efi/memory_services.h>
#include <boot/efi/stub_options.h>
#include <boot/efi/system_table.h>
#include <boot/efi/tpm_measure.h>

namespace boot {

const initrd_device_path initrd_media_device_path = {
    {device_path_media_type, device_path_vendor_media_subtype, {20, 0}},
    {0x27, 0xe4, 0x68, 0x55, 0xfc, 0x68, 0x3d, 0x4f, 0xac, 0x74, 0xca, 0x55, 0x52, 0x31, 0xcc, 0x68},
    {device_path_end_type, device_path_end_entire_subtype, {4, 0}},
};

namespace {

constexpr CHAR16 initrd_option[] = u"initrd=";

struct loaded_area {
  u32 base;
  u32 size;       // the RAM disk's bytes
  u32 allocated;  // the size the pages were allocated for
};

struct firmware_disk {
  EFI_LOAD_FILE2_PROTOCOL* load_file;
  EFI_DEVICE_PATH_PROTOCOL* remaining;  // what LocateDevicePath left of our path
};

// EFI_NOT_FOUND: no handle offers a disk on our path, and the caller goes on
// to the files.
EFI_STATUS find_firmware_disk(firmware_disk* disk) {
  EFI_BOOT_SERVICES* bs = boot_services();
  void* path = const_cast<initrd_device_path*>(&initrd_media_device_path);
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = bs->LocateDevicePath(&EFI_LOAD_FILE2_PROTOCOL_GUID, &path, &handle);
  if (status != EFI_SUCCESS) return status;
  status = bs->HandleProtocol(handle, &EFI_LOAD_FILE2_PROTOCOL_GUID, reinterpret_cast<void**>(&disk->load_file));
  if (status != EFI_SUCCESS) return status;
  disk->remaining = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(path);
  return EFI_SUCCESS;
}

// The disk is offered: a disk that cannot be placed or loaded is a failure,
// whatever status says why, and never a reason to look for files instead.
EFI_STATUS load_firmware_disk(const firmware_disk& disk, u32 hard_limit, loaded_area* area) {
  EFI_LOAD_FILE2_PROTOCOL* load_file = disk.load_file;
  UINTN size = 0;
  if (load_file->LoadFile(load_file, disk.remaining, false, &size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return EFI_LOAD_ERROR;
  }
  u32 base = 0;
  EFI_STATUS status = allocate_pages_below(size, &base, hard_limit);
  if (status != EFI_SUCCESS) return status;
  const u32 allocated = size;
  status = load_file->LoadFile(load_file, disk.remaining, false, &size, reinterpret_cast<void*>(uintptr_t{base}));
  // A size beyond the pages would publish a table bigger than its memory.
  if (status != EFI_SUCCESS || size > allocated) {
    release_pages(allocated, base);
    return EFI_LOAD_ERROR;
  }
  *area = {base, size, allocated};
  return EFI_SUCCESS;
}

EFI_STATUS publish(const loaded_area& area, initrd_table** table_out) {
  EFI_BOOT_SERVICES* bs = boot_services();
  void* buffer = nullptr;
  EFI_STATUS status = bs->AllocatePool(EfiLoaderData, sizeof(initrd_table), &buffer);
  if (status != EFI_SUCCESS) {
    release_pages(area.allocated, area.base);
    return status;
  }
  auto* table = static_cast<initrd_table*>(buffer);
  table->base = area.base;
  table->size = area.size;
  status = bs->InstallConfigurationTable(&ORVIK_EFI_INITRD_MEDIA_GUID, table);
  if (status != EFI_SUCCESS) {
    bs->FreePool(table);
    release_pages(area.allocated, area.base);
    return status;
  }
  if (table_out != nullptr) *table_out = table;
  return EFI_SUCCESS;
}

EFI_STATUS load_and_publish(const EFI_LOADED_IMAGE_PROTOCOL* image, u32 soft_limit, u32 hard_limit,
                            initrd_table** table) {
  loaded_area area{};
  firmware_disk disk{};
  EFI_STATUS status = find_firmware_disk(&disk);
  if (status == EFI_SUCCESS) {
    status = load_firmware_disk(disk, hard_limit, &area);
    if (status != EFI_SUCCESS) return status;
    stub_log("\x01" "6Loaded initrd from ORVIK_EFI_INITRD_MEDIA_GUID device path\n");
    if (area.size != 0 && measure_into_pcr(area.base, area.size, measured_event_initrd) == EFI_SUCCESS) {
      stub_log("\x01" "6Measured initrd data into PCR 9\n");
    }
    return publish(area, table);
  }
  if (status != EFI_NOT_FOUND) return status;

  if (image == nullptr) return EFI_SUCCESS;
  status = load_files_from_cmdline(image, initrd_option, sizeof(initrd_option) - sizeof(CHAR16), soft_limit,
                                   hard_limit, &area.base, &area.size);
  if (status == EFI_UNSUPPORTED || status == EFI_NOT_READY) return EFI_SUCCESS;
  if (status != EFI_SUCCESS) return status;
  stub_log("\x01" "6Loaded initrd from command line option\n");
  area.allocated = area.size;
  return publish(area, table);
}

}  // namespace

EFI_STATUS locate_and_load_initrd(const EFI_LOADED_IMAGE_PROTOCOL* image, u32 soft_limit, u32 hard_limit,
                                  initrd_table** table) {
  if (stub_options.noinitrd) return EFI_SUCCESS;
  EFI_STATUS status = load_and_publish(image, soft_limit, hard_limit, table);
  if (status != EFI_SUCCESS) stub_log("\x01" "3ERROR: Failed to load initrd: 0x%lx\n", static_cast<unsigned long>(status));
  return status;
}

}  // namespace boot
