// protocol_header: the boot-protocol header at image offset 0x1F1. The same
// 123 bytes sit at the same offset of boot_params, so loaders, the 16-bit stage
// and the kernel proper all read one layout.
#pragma once

#include <boot/fourcc.h>
#include <boot/types.h>

namespace boot {

inline constexpr u32 protocol_header_offset = 0x1F1;
inline constexpr u32 protocol_header_magic = fourcc("HdrS");
inline constexpr u16 protocol_version_2_15 = 0x020F;
inline constexpr u16 boot_sector_signature = 0xAA55;

// load_flags
inline constexpr u8 load_flag_loaded_high = 0x01;        // 32-bit part at 1 MiB and above
inline constexpr u8 load_flag_random_placement = 0x02;   // a randomised placement was attempted
inline constexpr u8 load_flag_heap_end_set = 0x80;       // heap_end_offset is valid

// extended_load_flags
inline constexpr u16 extended_load_flag_efi_handover_32 = 0x0004;

struct __attribute__((packed)) protocol_header {
  u8 setup_sector_count;
  u16 root_readonly;
  u32 protected_paragraphs;
  u16 ram_size_legacy;
  u16 video_mode;
  u16 root_device;
  u16 boot_signature;
  u8 entry_jump[2];
  u32 header_magic;
  u16 protocol_version;
  u32 loader_hook;
  u16 legacy_load_segment;
  u16 version_string_offset;
  u8 loader_type;
  u8 load_flags;
  u16 legacy_move_size;
  u32 entry32_address;
  u32 initrd_address;
  u32 initrd_size;
  u32 legacy_kludge;
  u16 heap_end_offset;
  u8 loader_version_ext;
  u8 loader_type_ext;
  u32 command_line_address;
  u32 initrd_max_address;
  u32 load_alignment;
  u8 relocatable;
  u8 min_alignment_log2;
  u16 extended_load_flags;
  u32 command_line_max;
  u32 platform_type;
  u64 platform_data;
  u32 payload_offset;
  u32 payload_length;
  u64 setup_data_head;
  u64 preferred_load_address;
  u32 working_size;
  u32 efi_handover_offset;
  u32 header_extension_offset;
};

// Offsets below are image (and boot_params) offsets: field offset + 0x1F1.
#define BOOT_HEADER_AT(field, at) \
  static_assert(protocol_header_offset + offsetof(protocol_header, field) == (at))
BOOT_HEADER_AT(setup_sector_count, 0x1F1);
BOOT_HEADER_AT(root_readonly, 0x1F2);
BOOT_HEADER_AT(protected_paragraphs, 0x1F4);
BOOT_HEADER_AT(ram_size_legacy, 0x1F8);
BOOT_HEADER_AT(video_mode, 0x1FA);
BOOT_HEADER_AT(root_device, 0x1FC);
BOOT_HEADER_AT(boot_signature, 0x1FE);
BOOT_HEADER_AT(entry_jump, 0x200);
BOOT_HEADER_AT(header_magic, 0x202);
BOOT_HEADER_AT(protocol_version, 0x206);
BOOT_HEADER_AT(loader_hook, 0x208);
BOOT_HEADER_AT(legacy_load_segment, 0x20C);
BOOT_HEADER_AT(version_string_offset, 0x20E);
BOOT_HEADER_AT(loader_type, 0x210);
BOOT_HEADER_AT(load_flags, 0x211);
BOOT_HEADER_AT(legacy_move_size, 0x212);
BOOT_HEADER_AT(entry32_address, 0x214);
BOOT_HEADER_AT(initrd_address, 0x218);
BOOT_HEADER_AT(initrd_size, 0x21C);
BOOT_HEADER_AT(legacy_kludge, 0x220);
BOOT_HEADER_AT(heap_end_offset, 0x224);
BOOT_HEADER_AT(loader_version_ext, 0x226);
BOOT_HEADER_AT(loader_type_ext, 0x227);
BOOT_HEADER_AT(command_line_address, 0x228);
BOOT_HEADER_AT(initrd_max_address, 0x22C);
BOOT_HEADER_AT(load_alignment, 0x230);
BOOT_HEADER_AT(relocatable, 0x234);
BOOT_HEADER_AT(min_alignment_log2, 0x235);
BOOT_HEADER_AT(extended_load_flags, 0x236);
BOOT_HEADER_AT(command_line_max, 0x238);
BOOT_HEADER_AT(platform_type, 0x23C);
BOOT_HEADER_AT(platform_data, 0x240);
BOOT_HEADER_AT(payload_offset, 0x248);
BOOT_HEADER_AT(payload_length, 0x24C);
BOOT_HEADER_AT(setup_data_head, 0x250);
BOOT_HEADER_AT(preferred_load_address, 0x258);
BOOT_HEADER_AT(working_size, 0x260);
BOOT_HEADER_AT(efi_handover_offset, 0x264);
BOOT_HEADER_AT(header_extension_offset, 0x268);
#undef BOOT_HEADER_AT
static_assert(sizeof(protocol_header) == 123);

}  // namespace boot
