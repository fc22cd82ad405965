// The firmware's two ways of changing page protections, for host tests: a
// DXE services table over a programmable memory-space map and a
// memory-attribute protocol. Both record every call. One instance of each at
// a time.
#pragma once

#include <boot/efi/dxe_services.h>
#include <boot/efi/memory_attribute.h>
#include <boot/efi/status.h>

#include <map>
#include <string_view>
#include <vector>

namespace boot::testing {

struct gcd_space {
  u64 base;
  u64 length;
  EFI_GCD_MEMORY_TYPE type;
  u64 attributes;
};

struct attribute_call {
  std::string_view service;  // "GetMemorySpaceDescriptor", "SetMemorySpaceAttributes", "Set", "Clear"
  u64 base;
  u64 length;
  u64 attributes;
  bool operator==(const attribute_call&) const = default;
};

class fake_dxe_services {
 public:
  fake_dxe_services();
  ~fake_dxe_services();
  fake_dxe_services(const fake_dxe_services&) = delete;
  fake_dxe_services& operator=(const fake_dxe_services&) = delete;

  EFI_DXE_SERVICES* table() { return &table_; }

  // Descriptors that GetMemorySpaceDescriptor finds by containment (an empty
  // one by its base); an address outside all of them gives EFI_NOT_FOUND.
  std::vector<gcd_space> spaces;
  // The SetMemorySpaceAttributes call with this index (from 0) fails with that status.
  std::map<u32, EFI_STATUS> set_failures;
  std::vector<attribute_call> calls;

 private:
  static EFI_STATUS EFIAPI get_descriptor(EFI_PHYSICAL_ADDRESS base, EFI_GCD_MEMORY_SPACE_DESCRIPTOR* descriptor);
  static EFI_STATUS EFIAPI set_attributes(EFI_PHYSICAL_ADDRESS base, u64 length, u64 attributes);

  EFI_DXE_SERVICES table_{};
  u32 sets_ = 0;
};

class fake_memory_attribute {
 public:
  fake_memory_attribute();
  ~fake_memory_attribute();
  fake_memory_attribute(const fake_memory_attribute&) = delete;
  fake_memory_attribute& operator=(const fake_memory_attribute&) = delete;

  EFI_MEMORY_ATTRIBUTE_PROTOCOL* interface() { return &protocol_; }

  EFI_STATUS set_status = EFI_SUCCESS;
  EFI_STATUS clear_status = EFI_SUCCESS;
  std::vector<attribute_call> calls;

 private:
  static EFI_STATUS EFIAPI set(EFI_MEMORY_ATTRIBUTE_PROTOCOL* self, EFI_PHYSICAL_ADDRESS base, u64 length,
                               u64 attributes);
  static EFI_STATUS EFIAPI clear(EFI_MEMORY_ATTRIBUTE_PROTOCOL* self, EFI_PHYSICAL_ADDRESS base, u64 length,
                                 u64 attributes);

  EFI_MEMORY_ATTRIBUTE_PROTOCOL protocol_{};
};

}  // namespace boot::testing
