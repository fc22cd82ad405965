// Memory types, allocation kinds and the memory-map descriptor.
#pragma once

#include <boot/efi/types.h>

namespace boot {

using EFI_MEMORY_TYPE = u32;

inline constexpr EFI_MEMORY_TYPE EfiReservedMemoryType = 0;
inline constexpr EFI_MEMORY_TYPE EfiLoaderCode = 1;
inline constexpr EFI_MEMORY_TYPE EfiLoaderData = 2;
inline constexpr EFI_MEMORY_TYPE EfiBootServicesCode = 3;
inline constexpr EFI_MEMORY_TYPE EfiBootServicesData = 4;
inline constexpr EFI_MEMORY_TYPE EfiRuntimeServicesCode = 5;
inline constexpr EFI_MEMORY_TYPE EfiRuntimeServicesData = 6;
inline constexpr EFI_MEMORY_TYPE EfiConventionalMemory = 7;
inline constexpr EFI_MEMORY_TYPE EfiUnusableMemory = 8;
inline constexpr EFI_MEMORY_TYPE EfiACPIReclaimMemory = 9;
inline constexpr EFI_MEMORY_TYPE EfiACPIMemoryNVS = 10;
inline constexpr EFI_MEMORY_TYPE EfiMemoryMappedIO = 11;
inline constexpr EFI_MEMORY_TYPE EfiMemoryMappedIOPortSpace = 12;
inline constexpr EFI_MEMORY_TYPE EfiPalCode = 13;
inline constexpr EFI_MEMORY_TYPE EfiPersistentMemory = 14;

using EFI_ALLOCATE_TYPE = u32;

inline constexpr EFI_ALLOCATE_TYPE AllocateAnyPages = 0;
inline constexpr EFI_ALLOCATE_TYPE AllocateMaxAddress = 1;
inline constexpr EFI_ALLOCATE_TYPE AllocateAddress = 2;

inline constexpr u32 efi_page_size = 4096;

// Descriptor attribute bits.
inline constexpr u64 EFI_MEMORY_WB = 0x8;
inline constexpr u64 EFI_MEMORY_XP = 0x4000;
inline constexpr u64 EFI_MEMORY_MORE_RELIABLE = 0x10000;
inline constexpr u64 EFI_MEMORY_RO = 0x20000;
inline constexpr u64 EFI_MEMORY_HOT_PLUGGABLE = 0x100000;

// Firmware maps step by their own descriptor size, which may exceed this.
struct EFI_MEMORY_DESCRIPTOR {
  u32 Type;
  alignas(8) EFI_PHYSICAL_ADDRESS PhysicalStart;
  alignas(8) u64 VirtualStart;
  alignas(8) u64 NumberOfPages;
  alignas(8) u64 Attribute;
};
static_assert(sizeof(EFI_MEMORY_DESCRIPTOR) == 40);
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, Type) == 0);
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, PhysicalStart) == 8);
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, VirtualStart) == 16);
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, NumberOfPages) == 24);
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, Attribute) == 32);

}  // namespace boot
