// boot_params: the 4096-byte block through which everything learned during
// boot reaches the kernel proper. Boot loaders and the kernel proper share its
// layout, so every offset here is fixed from outside.
#pragma once

#include <boot/fourcc.h>
#include <boot/protocol_header.h>
#include <boot/types.h>

namespace boot {

inline constexpr u32 boot_params_size = 4096;

// screen_info.display_type
inline constexpr u8 display_type_vga = 0x01;
inline constexpr u8 display_type_vbe_linear = 0x23;
inline constexpr u8 display_type_efi = 0x70;

// Colour fields: size = bits in the field, pos = its lowest bit.
struct __attribute__((packed)) screen_info {
  u8 cursor_col;
  u8 cursor_row;
  u16 ext_memory_kb;
  u16 video_page;
  u8 video_mode_now;
  u8 text_cols;
  u8 video_flags;
  u8 unused_09;
  u16 ega_info;
  u8 unused_0c[2];
  u8 text_rows;
  u8 display_type;
  u16 font_height;
  u16 fb_width;
  u16 fb_height;
  u16 fb_depth;
  u32 fb_base;
  u32 fb_size;  // 64 KiB units for VBE, bytes for EFI
  u8 unused_20[4];
  u16 fb_line_length;
  u8 red_size;
  u8 red_pos;
  u8 green_size;
  u8 green_pos;
  u8 blue_size;
  u8 blue_pos;
  u8 rsvd_size;
  u8 rsvd_pos;
  u16 vbe_pm_segment;
  u16 vbe_pm_offset;
  u16 fb_pages;
  u16 vbe_mode_attributes;
  u32 fb_capabilities;
  u32 fb_base_high;
  u8 unused_3e[2];
};
static_assert(sizeof(screen_info) == 64);
static_assert(offsetof(screen_info, cursor_col) == 0x00);
static_assert(offsetof(screen_info, cursor_row) == 0x01);
static_assert(offsetof(screen_info, ext_memory_kb) == 0x02);
static_assert(offsetof(screen_info, video_page) == 0x04);
static_assert(offsetof(screen_info, video_mode_now) == 0x06);
static_assert(offsetof(screen_info, text_cols) == 0x07);
static_assert(offsetof(screen_info, video_flags) == 0x08);
static_assert(offsetof(screen_info, ega_info) == 0x0A);
static_assert(offsetof(screen_info, text_rows) == 0x0E);
static_assert(offsetof(screen_info, display_type) == 0x0F);
static_assert(offsetof(screen_info, font_height) == 0x10);
static_assert(offsetof(screen_info, fb_width) == 0x12);
static_assert(offsetof(screen_info, fb_height) == 0x14);
static_assert(offsetof(screen_info, fb_depth) == 0x16);
static_assert(offsetof(screen_info, fb_base) == 0x18);
static_assert(offsetof(screen_info, fb_size) == 0x1C);
static_assert(offsetof(screen_info, fb_line_length) == 0x24);
static_assert(offsetof(screen_info, red_size) == 0x26);
static_assert(offsetof(screen_info, red_pos) == 0x27);
static_assert(offsetof(screen_info, green_size) == 0x28);
static_assert(offsetof(screen_info, green_pos) == 0x29);
static_assert(offsetof(screen_info, blue_size) == 0x2A);
static_assert(offsetof(screen_info, blue_pos) == 0x2B);
static_assert(offsetof(screen_info, rsvd_size) == 0x2C);
static_assert(offsetof(screen_info, rsvd_pos) == 0x2D);
static_assert(offsetof(screen_info, vbe_pm_segment) == 0x2E);
static_assert(offsetof(screen_info, vbe_pm_offset) == 0x30);
static_assert(offsetof(screen_info, fb_pages) == 0x32);
static_assert(offsetof(screen_info, vbe_mode_attributes) == 0x34);
static_assert(offsetof(screen_info, fb_capabilities) == 0x36);
static_assert(offsetof(screen_info, fb_base_high) == 0x3A);

struct __attribute__((packed)) apm_info {
  u16 apm_version;
  u16 code_segment;
  u32 entry_offset;
  u16 code_segment_16;
  u16 data_segment;
  u16 apm_flags;
  u16 code_segment_length;
  u16 code_segment_16_length;
  u16 data_segment_length;
};
static_assert(sizeof(apm_info) == 20);
static_assert(offsetof(apm_info, apm_version) == 0x00);
static_assert(offsetof(apm_info, code_segment) == 0x02);
static_assert(offsetof(apm_info, entry_offset) == 0x04);
static_assert(offsetof(apm_info, code_segment_16) == 0x08);
static_assert(offsetof(apm_info, data_segment) == 0x0A);
static_assert(offsetof(apm_info, apm_flags) == 0x0C);
static_assert(offsetof(apm_info, code_segment_length) == 0x0E);
static_assert(offsetof(apm_info, code_segment_16_length) == 0x10);
static_assert(offsetof(apm_info, data_segment_length) == 0x12);

// Registers returned by int 15h AX=E980h.
struct ist_info {
  u32 ist_eax;
  u32 ist_ebx;
  u32 ist_ecx;
  u32 ist_edx;
};
static_assert(sizeof(ist_info) == 16);
static_assert(offsetof(ist_info, ist_eax) == 0x0);
static_assert(offsetof(ist_info, ist_ebx) == 0x4);
static_assert(offsetof(ist_info, ist_ecx) == 0x8);
static_assert(offsetof(ist_info, ist_edx) == 0xC);

// One EDID block as the display gives it; all bytes 0x13 when it gave nothing.
inline constexpr u8 edid_missing_fill = 0x13;
struct edid_info {
  u8 bytes[128];
};
static_assert(sizeof(edid_info) == 128);

inline constexpr u32 efi_loader_signature_32 = fourcc("EL32");
inline constexpr u32 efi_loader_signature_64 = fourcc("EL64");

// A signature other than the two above means no EFI hand-off.
struct efi_handoff {
  u32 loader_signature;
  u32 system_table;
  u32 descriptor_size;
  u32 descriptor_version;
  u32 memory_map;
  u32 memory_map_size;
  u32 system_table_high;
  u32 memory_map_high;
};
static_assert(sizeof(efi_handoff) == 32);
static_assert(offsetof(efi_handoff, loader_signature) == 0x00);
static_assert(offsetof(efi_handoff, system_table) == 0x04);
static_assert(offsetof(efi_handoff, descriptor_size) == 0x08);
static_assert(offsetof(efi_handoff, descriptor_version) == 0x0C);
static_assert(offsetof(efi_handoff, memory_map) == 0x10);
static_assert(offsetof(efi_handoff, memory_map_size) == 0x14);
static_assert(offsetof(efi_handoff, system_table_high) == 0x18);
static_assert(offsetof(efi_handoff, memory_map_high) == 0x1C);

// e820_entry.type: the address-range types of ACPI.
inline constexpr u32 e820_usable = 1;
inline constexpr u32 e820_reserved = 2;
inline constexpr u32 e820_acpi_reclaimable = 3;
inline constexpr u32 e820_acpi_nvs = 4;
inline constexpr u32 e820_unusable = 5;
inline constexpr u32 e820_persistent = 7;

struct __attribute__((packed)) e820_entry {
  u64 address;
  u64 size;
  u32 type;
};
static_assert(sizeof(e820_entry) == 20);
static_assert(offsetof(e820_entry, address) == 0);
static_assert(offsetof(e820_entry, size) == 8);
static_assert(offsetof(e820_entry, type) == 16);

struct __attribute__((packed)) edd_drive_record {
  u8 drive;  // 0x80-0x8F
  u8 edd_version;
  u16 interface_support;
  u16 legacy_max_cylinder;
  u8 legacy_max_head;
  u8 legacy_sectors_per_track;
  u8 drive_parameters[74];  // as the BIOS returns it; its first u16 is its size
};
static_assert(sizeof(edd_drive_record) == 82);
static_assert(offsetof(edd_drive_record, drive) == 0x00);
static_assert(offsetof(edd_drive_record, edd_version) == 0x01);
static_assert(offsetof(edd_drive_record, interface_support) == 0x02);
static_assert(offsetof(edd_drive_record, legacy_max_cylinder) == 0x04);
static_assert(offsetof(edd_drive_record, legacy_max_head) == 0x06);
static_assert(offsetof(edd_drive_record, legacy_sectors_per_track) == 0x07);
static_assert(offsetof(edd_drive_record, drive_parameters) == 0x08);

inline constexpr u32 e820_table_capacity = 128;
inline constexpr u32 edd_table_capacity = 6;
inline constexpr u32 mbr_signature_capacity = 16;

// secure_boot_state
inline constexpr u8 secure_boot_not_determined = 0;
inline constexpr u8 secure_boot_unknown = 1;
inline constexpr u8 secure_boot_disabled = 2;
inline constexpr u8 secure_boot_enabled = 3;

// The preserved_* ranges belong to loaders and the kernel proper: the image
// only keeps them through the wipe.
struct __attribute__((packed)) boot_params {
  struct screen_info screen_info;
  struct apm_info apm_info;
  u8 unused_054[4];
  u8 preserved_058[8];
  struct ist_info ist_info;
  u64 acpi_rsdp_address;  // 0 = none
  u8 unused_078[8];
  u8 preserved_080[16];
  u8 preserved_090[16];
  u8 preserved_0a0[16];
  u8 preserved_0b0[16];
  u32 initrd_address_high;
  u32 initrd_size_high;
  u32 command_line_address_high;
  u8 unused_0cc[112];
  u8 preserved_13c[4];
  struct edid_info edid_info;
  struct efi_handoff efi_handoff;
  u32 alt_memory_kb;
  u32 scratch;  // stack slot of the 32-bit entry
  u8 e820_count;
  u8 edd_count;
  u8 mbr_signature_count;
  u8 keyboard_flags;
  u8 secure_boot_state;
  u8 unused_1ed[2];
  u8 dirty_marker;  // nonzero: the writer did not clear the block
  u8 unused_1f0;
  struct protocol_header protocol_header;
  u8 unused_26c[36];
  u32 mbr_signatures[mbr_signature_capacity];
  e820_entry e820_table[e820_table_capacity];
  u8 unused_cd0[48];
  edd_drive_record edd_table[edd_table_capacity];
  u8 unused_eec[276];
};
static_assert(sizeof(boot_params) == boot_params_size);
static_assert(offsetof(boot_params, screen_info) == 0x000);
static_assert(offsetof(boot_params, apm_info) == 0x040);
static_assert(offsetof(boot_params, preserved_058) == 0x058);
static_assert(offsetof(boot_params, ist_info) == 0x060);
static_assert(offsetof(boot_params, acpi_rsdp_address) == 0x070);
static_assert(offsetof(boot_params, preserved_080) == 0x080);
static_assert(offsetof(boot_params, preserved_090) == 0x090);
static_assert(offsetof(boot_params, preserved_0a0) == 0x0A0);
static_assert(offsetof(boot_params, preserved_0b0) == 0x0B0);
static_assert(offsetof(boot_params, initrd_address_high) == 0x0C0);
static_assert(offsetof(boot_params, initrd_size_high) == 0x0C4);
static_assert(offsetof(boot_params, command_line_address_high) == 0x0C8);
static_assert(offsetof(boot_params, preserved_13c) == 0x13C);
static_assert(offsetof(boot_params, edid_info) == 0x140);
static_assert(offsetof(boot_params, efi_handoff) == 0x1C0);
static_assert(offsetof(boot_params, alt_memory_kb) == 0x1E0);
static_assert(offsetof(boot_params, scratch) == 0x1E4);
static_assert(offsetof(boot_params, e820_count) == 0x1E8);
static_assert(offsetof(boot_params, edd_count) == 0x1E9);
static_assert(offsetof(boot_params, mbr_signature_count) == 0x1EA);
static_assert(offsetof(boot_params, keyboard_flags) == 0x1EB);
static_assert(offsetof(boot_params, secure_boot_state) == 0x1EC);
static_assert(offsetof(boot_params, dirty_marker) == 0x1EF);
static_assert(offsetof(boot_params, protocol_header) == protocol_header_offset);
static_assert(offsetof(boot_params, mbr_signatures) == 0x290);
static_assert(offsetof(boot_params, e820_table) == 0x2D0);
static_assert(offsetof(boot_params, edd_table) == 0xD00);
static_assert(offsetof(boot_params, unused_eec) == 0xEEC);

// The block the routines of the image work on. Set first by decompressor_main
// on the legacy road and by efi_stub_entry on the UEFI road.
extern boot_params* current_boot_params;

}  // namespace boot
