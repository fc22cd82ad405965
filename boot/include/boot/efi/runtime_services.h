// The runtime services table. Every slot keeps its place; the variable
// services the stub calls are typed, the others are opaque.
#pragma once

#include <boot/efi/status.h>
#include <boot/efi/system_table.h>
#include <boot/efi/types.h>

namespace boot {

inline constexpr u64 EFI_RUNTIME_SERVICES_SIGNATURE = 0x56524553544E5552;  // "RUNTSERV"

// Variable attribute bits.
inline constexpr u32 EFI_VARIABLE_NON_VOLATILE = 0x1;
inline constexpr u32 EFI_VARIABLE_BOOTSERVICE_ACCESS = 0x2;
inline constexpr u32 EFI_VARIABLE_RUNTIME_ACCESS = 0x4;

struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER Hdr;
  void* GetTime;
  void* SetTime;
  void* GetWakeupTime;
  void* SetWakeupTime;
  void* SetVirtualAddressMap;
  void* ConvertPointer;
  EFI_STATUS(EFIAPI* GetVariable)
  (const CHAR16* name, const EFI_GUID* vendor, u32* attributes, UINTN* data_size, void* data);
  void* GetNextVariableName;
  EFI_STATUS(EFIAPI* SetVariable)
  (const CHAR16* name, const EFI_GUID* vendor, u32 attributes, UINTN data_size, const void* data);
  void* GetNextHighMonotonicCount;
  void* ResetSystem;
  void* UpdateCapsule;
  void* QueryCapsuleCapabilities;
  void* QueryVariableInfo;
};
static_assert(sizeof(EFI_RUNTIME_SERVICES) == 80);
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetTime) == 24);
static_assert(offsetof(EFI_RUNTIME_SERVICES, ConvertPointer) == 44);
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 48);
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetNextVariableName) == 52);
static_assert(offsetof(EFI_RUNTIME_SERVICES, SetVariable) == 56);
static_assert(offsetof(EFI_RUNTIME_SERVICES, QueryVariableInfo) == 76);

inline EFI_RUNTIME_SERVICES* runtime_services() {
  return static_cast<EFI_RUNTIME_SERVICES*>(stub_system_table->RuntimeServices);
}

}  // namespace boot
