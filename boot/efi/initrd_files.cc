#include <boot/efi/console.h>
#include <boot/efi/file_system.h>
#include <boot/efi/initrd.h>
#include <boot/efi/load_options.h>
#include <boot/efi/memory_services.h>
#include <boot/efi/stub_options.h>
#include <boot/efi/system_table.h>
#include <boot/string.h>

namespace boot {

namespace {

constexpr u32 read_chunk = 0x100000;
constexpr u32 whole_file = 0xFFFFFFFF;
constexpr u32 name_units = 256;
// The largest total whose page-rounded size still fits in 32 bits.
constexpr u32 total_limit = 0xFFFFF000;

struct file_info_record {
  EFI_FILE_INFO fixed;
  CHAR16 name[name_units];
};
static_assert(sizeof(file_info_record) == 0x250);

u32 page_round(u32 size) { return (size + efi_page_size - 1) & ~(efi_page_size - 1); }

u16 unit_at(const u8* text, u32 index) { return static_cast<u16>(text[2 * index] | text[2 * index + 1] << 8); }

// Copies the name after an option into name (at most 255 units, "/" turned
// into "\", NUL-terminated) and returns the units consumed.
u32 take_file_name(const u8* text, u32 units, CHAR16* name) {
  u32 i = 0;
  while (i < units && (unit_at(text, i) == '\\' || unit_at(text, i) == '/')) ++i;
  u32 n = 0;
  while (n < name_units - 1 && i < units) {
    u16 unit = unit_at(text, i++);
    if (unit == 0 || unit == ' ' || unit == '\n') break;
    name[n++] = unit == '/' ? u'\\' : unit;
  }
  name[n] = 0;
  return i;
}

// The first position at which the option starts with at least one unit after
// it, or units when there is none.
u32 find_option(const u8* text, u32 units, const CHAR16* option, u32 option_units) {
  for (u32 k = 0; k + option_units < units; ++k) {
    if (memcmp(text + 2 * k, option, 2 * option_units) == 0) return k;
  }
  return units;
}

EFI_STATUS allocate_files_area(u32 size, u32* address, u32 soft_limit, u32 hard_limit) {
  if (soft_limit < hard_limit) {
    EFI_STATUS status = allocate_pages_below(size, address, soft_limit);
    if (status != EFI_OUT_OF_RESOURCES) return status;
  }
  return allocate_pages_below(size, address, hard_limit);
}

// Reads size bytes in pieces of at most chunk. A read that returns nothing or
// more than asked ends the load, so no read runs past the area.
EFI_STATUS read_whole_file(EFI_FILE_PROTOCOL* file, u8* destination, u32 size, u32 chunk) {
  while (size != 0) {
    UINTN asked = size < chunk ? size : chunk;
    UINTN count = asked;
    EFI_STATUS status = file->Read(file, &count, destination);
    if (status != EFI_SUCCESS) return status;
    if (count == 0 || count > asked) return EFI_LOAD_ERROR;
    destination += count;
    size -= count;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS load_files_from_cmdline(const EFI_LOADED_IMAGE_PROTOCOL* image, const CHAR16* option, u32 option_bytes,
                                   u32 soft_limit, u32 hard_limit, u32* address, u32* size) {
  if (address == nullptr || size == nullptr) return EFI_INVALID_PARAMETER;
  const void* options = image->LoadOptions;
  u32 options_size = image->LoadOptionsSize;
  unwrap_load_option(&options, &options_size);
  const u8* text = static_cast<const u8*>(options);
  // Options without text are empty, whatever size the firmware gave them.
  u32 units = text == nullptr ? 0 : options_size / 2;
  u32 option_units = option_bytes / 2;
  u32 chunk = stub_options.nochunk ? whole_file : read_chunk;

  u32 base = 0;
  u32 total = 0;
  EFI_FILE_PROTOCOL* volume = nullptr;
  alignas(8) file_info_record info;
  EFI_STATUS status = EFI_SUCCESS;

  for (;;) {
    u32 k = find_option(text, units, option, option_units);
    if (k == units) break;
    u32 consumed = k + option_units;
    consumed += take_file_name(text + 2 * consumed, units - consumed, info.name);
    text += 2 * consumed;
    units -= consumed;

    if (volume == nullptr) {
      EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system = nullptr;
      status = boot_services()->HandleProtocol(image->DeviceHandle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID,
                                               reinterpret_cast<void**>(&file_system));
      if (status != EFI_SUCCESS) {
        stub_log("\x01" "3ERROR: Failed to handle fs_proto\n");
        return status;
      }
      status = file_system->OpenVolume(file_system, &volume);
      if (status != EFI_SUCCESS) {
        stub_log("\x01" "3ERROR: Failed to open volume\n");
        return status;
      }
    }

    EFI_FILE_PROTOCOL* file = nullptr;
    status = volume->Open(volume, &file, info.name, EFI_FILE_MODE_READ, 0);
    if (status != EFI_SUCCESS) {
      stub_log("\x01" "3ERROR: Failed to open file: %ls\n", info.name);
      break;
    }
    UINTN info_size = sizeof(info);
    status = file->GetInfo(file, &EFI_FILE_INFO_ID, &info_size, &info);
    if (status != EFI_SUCCESS) {
      stub_log("\x01" "3ERROR: Failed to get file info\n");
      file->Close(file);
      break;
    }

    // Totals that would not fit in 32 bits once page-rounded cannot be
    // placed below 4 GiB at all.
    u64 file_size64 = info.fixed.FileSize;
    u32 file_size = static_cast<u32>(file_size64);
    if (file_size64 > total_limit - total) {
      stub_log("\x01" "3ERROR: Failed to allocate memory for files\n");
      file->Close(file);
      status = EFI_OUT_OF_RESOURCES;
      break;
    }
    u32 new_total = total + file_size;
    if (page_round(new_total) > page_round(total)) {
      u32 new_base = 0;
      status = allocate_files_area(new_total, &new_base, soft_limit, hard_limit);
      if (status != EFI_SUCCESS) {
        stub_log("\x01" "3ERROR: Failed to allocate memory for files\n");
        file->Close(file);
        break;
      }
      if (total != 0) {
        memcpy(reinterpret_cast<void*>(uintptr_t{new_base}), reinterpret_cast<const void*>(uintptr_t{base}), total);
        release_pages(total, base);
      }
      base = new_base;
    }

    status = read_whole_file(file, reinterpret_cast<u8*>(uintptr_t{base}) + total, file_size, chunk);
    total = new_total;
    if (status != EFI_SUCCESS) stub_log("\x01" "3ERROR: Failed to read file\n");
    file->Close(file);
    if (status != EFI_SUCCESS) break;
  }

  if (volume != nullptr) volume->Close(volume);
  if (status != EFI_SUCCESS) {
    release_pages(total, base);
    return status;
  }
  *address = base;
  *size = total;
  return total == 0 ? EFI_NOT_READY : EFI_SUCCESS;
}

}  // namespace boot
