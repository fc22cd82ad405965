// The platform's DXE services table, reached through the configuration
// table: the global coherency domain's view of memory, whose attributes the
// stub resets so that the kernel text may run.
#pragma once

#include <boot/efi/types.h>

namespace boot {

inline constexpr EFI_GUID DXE_SERVICES_TABLE_GUID = {
    0x05ad34ba, 0x6f02, 0x4214, {0x95, 0x2e, 0x4d, 0xa0, 0x39, 0x8e, 0x2b, 0xb9}};
inline constexpr u64 DXE_SERVICES_SIGNATURE = 0x565245535f455844;  // "DXE_SERV"

using EFI_GCD_MEMORY_TYPE = u32;
inline constexpr EFI_GCD_MEMORY_TYPE EfiGcdMemoryTypeSystemMemory = 2;

struct EFI_GCD_MEMORY_SPACE_DESCRIPTOR {
  alignas(8) EFI_PHYSICAL_ADDRESS BaseAddress;
  alignas(8) u64 Length;
  alignas(8) u64 Capabilities;
  alignas(8) u64 Attributes;
  EFI_GCD_MEMORY_TYPE GcdMemoryType;
  EFI_HANDLE ImageHandle;
  EFI_HANDLE DeviceHandle;
};
static_assert(sizeof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR) == 48);
static_assert(offsetof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR, Length) == 8);
static_assert(offsetof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR, Capabilities) == 16);
static_assert(offsetof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR, Attributes) == 24);
static_assert(offsetof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR, GcdMemoryType) == 32);
static_assert(offsetof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR, ImageHandle) == 36);
static_assert(offsetof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR, DeviceHandle) == 40);

// Slots in table order; the stub calls two of them.
struct EFI_DXE_SERVICES {
  EFI_TABLE_HEADER Hdr;
  void* AddMemorySpace;
  void* AllocateMemorySpace;
  void* FreeMemorySpace;
  void* RemoveMemorySpace;
  EFI_STATUS(EFIAPI* GetMemorySpaceDescriptor)
  (EFI_PHYSICAL_ADDRESS base, EFI_GCD_MEMORY_SPACE_DESCRIPTOR* descriptor);
  EFI_STATUS(EFIAPI* SetMemorySpaceAttributes)(EFI_PHYSICAL_ADDRESS base, u64 length, u64 attributes);
  void* GetMemorySpaceMap;
  void* AddIoSpace;
  void* AllocateIoSpace;
  void* FreeIoSpace;
  void* RemoveIoSpace;
  void* GetIoSpaceDescriptor;
  void* GetIoSpaceMap;
  void* Dispatch;
  void* Schedule;
  void* Trust;
  void* ProcessFirmwareVolume;
  void* SetMemorySpaceCapabilities;
};
static_assert(sizeof(EFI_DXE_SERVICES) == 96);
static_assert(offsetof(EFI_DXE_SERVICES, GetMemorySpaceDescriptor) == 40);
static_assert(offsetof(EFI_DXE_SERVICES, SetMemorySpaceAttributes) == 44);
static_assert(offsetof(EFI_DXE_SERVICES, SetMemorySpaceCapabilities) == 92);

}  // namespace boot
