// A loader of the EFI hand-over protocol for tests: an EFI application that
// carries the boot image (image.S), loads its 32-bit part into pages of its
// own below 4 GiB, prepares a boot_params block with the header copy, its
// own command line and loader type, and calls the hand-over entry under boot
// services. It prints "HL ..." lines on the firmware console only when it
// cannot go on.
#include <boot/boot_params.h>
#include <boot/efi/memory.h>
#include <boot/efi/status.h>
#include <boot/efi/system_table.h>

// Hidden, so that the position-independent code reaches them without a
// relocation.
extern "C" __attribute__((visibility("hidden"))) const boot::u8 carried_image[];
extern "C" __attribute__((visibility("hidden"))) const boot::u8 carried_image_end[];

namespace handover_loader {

namespace {

using boot::u8;
using boot::u16;
using boot::u32;

using handover_fn = void(EFIAPI*)(boot::EFI_HANDLE, boot::EFI_SYSTEM_TABLE*, boot::boot_params*);

constexpr u32 sector = 512;
constexpr u32 below_4_gib = 0xFFFFFFFF;
constexpr u32 pe_offset_at = 0x3C;
constexpr u32 size_of_image_in_pe = 24 + 56;  // signature and file header, then the optional header's field
constexpr u8 our_loader_type = HANDOVER_LOADER_TYPE;
constexpr char our_command_line[] = HANDOVER_COMMAND_LINE;

u32 read32(const u8* at) { return at[0] | at[1] << 8 | at[2] << 16 | static_cast<u32>(at[3]) << 24; }

void copy(u8* to, const u8* from, u32 size) {
  for (u32 i = 0; i < size; ++i) to[i] = from[i];
}

void fail(boot::EFI_SYSTEM_TABLE* table, const char16_t* message) {
  table->ConOut->OutputString(table->ConOut, message);
}

// Pages below 4 GiB, so that 32-bit pointers reach them.
void* allocate_low(boot::EFI_SYSTEM_TABLE* table, boot::EFI_MEMORY_TYPE type, u32 size) {
  boot::EFI_PHYSICAL_ADDRESS address = below_4_gib;
  u32 pages = (size + boot::efi_page_size - 1) / boot::efi_page_size;
  if (table->BootServices->AllocatePages(boot::AllocateMaxAddress, type, pages, &address) != boot::EFI_SUCCESS)
    return nullptr;
  return reinterpret_cast<void*>(static_cast<u32>(address));
}

}  // namespace

extern "C" boot::EFI_STATUS EFIAPI loader_entry(boot::EFI_HANDLE image, boot::EFI_SYSTEM_TABLE* table) {
  const u8* file = carried_image;
  u32 file_size = static_cast<u32>(carried_image_end - carried_image);
  const auto* header = reinterpret_cast<const boot::protocol_header*>(file + boot::protocol_header_offset);
  u32 part_offset = (header->setup_sector_count + 1u) * sector;
  u32 image_size = read32(file + read32(file + pe_offset_at) + size_of_image_in_pe);
  if ((header->extended_load_flags & boot::extended_load_flag_efi_handover_32) == 0 || part_offset > file_size ||
      image_size < file_size || header->efi_handover_offset >= image_size - part_offset) {
    fail(table, u"HL the carried image offers no hand-over entry\r\n");
    return boot::EFI_LOAD_ERROR;
  }

  // The entry clears the zero-initialised area itself; only the file bytes
  // need copying.
  u32 part_size = image_size - part_offset;
  auto* part = static_cast<u8*>(allocate_low(table, boot::EfiLoaderCode, part_size));
  auto* params = static_cast<boot::boot_params*>(allocate_low(table, boot::EfiLoaderData, sizeof(boot::boot_params)));
  auto* line = static_cast<char*>(allocate_low(table, boot::EfiLoaderData, sizeof(our_command_line)));
  if (part == nullptr || params == nullptr || line == nullptr) {
    fail(table, u"HL out of memory below 4 GiB\r\n");
    return boot::EFI_OUT_OF_RESOURCES;
  }
  copy(part, file + part_offset, file_size - part_offset);
  auto* block = reinterpret_cast<u8*>(params);
  for (u32 i = 0; i < sizeof(boot::boot_params); ++i) block[i] = 0;
  copy(reinterpret_cast<u8*>(&params->protocol_header), reinterpret_cast<const u8*>(header),
       sizeof(boot::protocol_header));
  copy(reinterpret_cast<u8*>(line), reinterpret_cast<const u8*>(our_command_line), sizeof(our_command_line));
  params->protocol_header.loader_type = our_loader_type;
  params->protocol_header.command_line_address = reinterpret_cast<u32>(line);

  reinterpret_cast<handover_fn>(part + header->efi_handover_offset)(image, table, params);
  fail(table, u"HL the hand-over entry returned\r\n");
  return boot::EFI_LOAD_ERROR;
}

}  // namespace handover_loader
