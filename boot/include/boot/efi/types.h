// The firmware's basic types as a 32-bit x86 firmware lays them out.
//
// Natural widths are 32 bits; 64-bit members sit on 8-byte boundaries even
// here, so every struct that holds one marks it alignas(8). Firmware calls use
// the plain C calling convention of the platform.
#pragma once

#include <boot/types.h>

namespace boot {

using UINTN = u32;
using EFI_STATUS = UINTN;
using EFI_HANDLE = void*;
using EFI_EVENT = void*;
using EFI_TPL = UINTN;
using CHAR16 = char16_t;
using EFI_PHYSICAL_ADDRESS = u64;

// Every firmware service and protocol member has this convention.
#define EFIAPI __attribute__((cdecl))

struct EFI_GUID {
  u32 Data1;
  u16 Data2;
  u16 Data3;
  u8 Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16 && alignof(EFI_GUID) == 4);

// Begins the system table and each services table.
struct EFI_TABLE_HEADER {
  alignas(8) u64 Signature;
  u32 Revision;
  u32 HeaderSize;
  u32 CRC32;
  u32 Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24);
static_assert(offsetof(EFI_TABLE_HEADER, Revision) == 8);
static_assert(offsetof(EFI_TABLE_HEADER, HeaderSize) == 12);
static_assert(offsetof(EFI_TABLE_HEADER, CRC32) == 16);

}  // namespace boot
