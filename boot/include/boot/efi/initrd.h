// The initial RAM disk: from a boot manager's LOAD_FILE2 handle on the stub's
// own vendor device path, else from the "initrd=" files of the load options;
// published for the kernel proper as a configuration table.
#pragma once

#include <boot/efi/device_path.h>
#include <boot/efi/loaded_image.h>
#include <boot/efi/status.h>
#include <boot/efi/types.h>

namespace boot {

inline constexpr EFI_GUID ORVIK_EFI_INITRD_MEDIA_GUID = {
    0x5568e427, 0x68fc, 0x4f3d, {0xac, 0x74, 0xca, 0x55, 0x52, 0x31, 0xcc, 0x68}};

// A vendor media node naming ORVIK_EFI_INITRD_MEDIA_GUID, then the end node.
struct initrd_device_path {
  EFI_DEVICE_PATH_PROTOCOL vendor;
  u8 guid[16];
  EFI_DEVICE_PATH_PROTOCOL end;
};
static_assert(sizeof(initrd_device_path) == 24);
static_assert(offsetof(initrd_device_path, guid) == 4);
static_assert(offsetof(initrd_device_path, end) == 20);

extern const initrd_device_path initrd_media_device_path;

struct initrd_table {
  u32 base;
  u32 size;
};
static_assert(sizeof(initrd_table) == 8);
static_assert(offsetof(initrd_table, size) == 4);

// 0 with *table set when a RAM disk was loaded and published; 0 with *table
// untouched when there is none (noinitrd, nothing offered, no files). Any
// other status has been reported with "Failed to load initrd" and ends the
// boot. A RAM disk from LOAD_FILE2 lies below hard_limit and is measured;
// files go below soft_limit first.
[[nodiscard]] EFI_STATUS locate_and_load_initrd(const EFI_LOADED_IMAGE_PROTOCOL* image, u32 soft_limit,
                                                u32 hard_limit, initrd_table** table);

// Reads every file named by the option (UTF-16, option_bytes long) in the
// image's load options from the image's volume into one area, each right
// after the previous one. 0, or EFI_NOT_READY when the total is 0, both with
// *address and *size written; EFI_INVALID_PARAMETER without them; otherwise
// the failing firmware status after its message, with everything freed.
[[nodiscard]] EFI_STATUS load_files_from_cmdline(const EFI_LOADED_IMAGE_PROTOCOL* image, const CHAR16* option,
                                                 u32 option_bytes, u32 soft_limit, u32 hard_limit, u32* address,
                                                 u32* size);

}  // namespace boot
