// VESA BIOS Extension records as the BIOS fills them (int 10h AX=4F00h and
// 4F01h), under the standard's field names.
#pragma once

#include <boot/types.h>

namespace boot {

inline constexpr u16 vbe_success = 0x004F;

struct __attribute__((packed)) vbe_controller_info {
  u8 VbeSignature[4];
  u16 VbeVersion;
  u32 OemStringPtr;
  u32 Capabilities;
  u32 VideoModePtr;  // segment:offset, offset low
  u16 TotalMemory;   // 64 KiB units
  // A VBE 2.0 BIOS may fill 512 bytes even when not asked for its
  // extensions.
  u8 rest[492];
};
static_assert(sizeof(vbe_controller_info) == 512);
static_assert(offsetof(vbe_controller_info, VbeVersion) == 0x04);
static_assert(offsetof(vbe_controller_info, Capabilities) == 0x0A);
static_assert(offsetof(vbe_controller_info, VideoModePtr) == 0x0E);
static_assert(offsetof(vbe_controller_info, TotalMemory) == 0x12);

struct __attribute__((packed)) vbe_mode_block {
  u16 ModeAttributes;
  u8 WinAAttributes;
  u8 WinBAttributes;
  u16 WinGranularity;
  u16 WinSize;
  u16 WinASegment;
  u16 WinBSegment;
  u32 WinFuncPtr;
  u16 BytesPerScanLine;
  u16 XResolution;
  u16 YResolution;
  u8 XCharSize;
  u8 YCharSize;
  u8 NumberOfPlanes;
  u8 BitsPerPixel;
  u8 NumberOfBanks;
  u8 MemoryModel;
  u8 BankSize;
  u8 NumberOfImagePages;
  u8 Reserved;
  // RedMaskSize, RedFieldPosition, then green, blue and reserved alike.
  u8 RedMaskSize;
  u8 RedFieldPosition;
  u8 GreenMaskSize;
  u8 GreenFieldPosition;
  u8 BlueMaskSize;
  u8 BlueFieldPosition;
  u8 RsvdMaskSize;
  u8 RsvdFieldPosition;
  u8 DirectColorModeInfo;
  u32 PhysBasePtr;
  u8 rest[212];
};
static_assert(sizeof(vbe_mode_block) == 256);
static_assert(offsetof(vbe_mode_block, BytesPerScanLine) == 0x10);
static_assert(offsetof(vbe_mode_block, XResolution) == 0x12);
static_assert(offsetof(vbe_mode_block, YResolution) == 0x14);
static_assert(offsetof(vbe_mode_block, NumberOfPlanes) == 0x18);
static_assert(offsetof(vbe_mode_block, BitsPerPixel) == 0x19);
static_assert(offsetof(vbe_mode_block, MemoryModel) == 0x1B);
static_assert(offsetof(vbe_mode_block, NumberOfImagePages) == 0x1D);
static_assert(offsetof(vbe_mode_block, RedMaskSize) == 0x1F);
static_assert(offsetof(vbe_mode_block, RsvdFieldPosition) == 0x26);
static_assert(offsetof(vbe_mode_block, PhysBasePtr) == 0x28);

extern vbe_controller_info vbe_info_block;
extern vbe_mode_block vbe_mode_info;

}  // namespace boot
