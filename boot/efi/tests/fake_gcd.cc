/*
 * Fakes the DXE services' memory space calls and the memory attribute protocol, recording each
 * call with its arguments in order. Both classes register themselves in a file-level pointer that
 * their static callbacks use, so one of each can live at a time. Setting attributes changes
 * nothing in spaces: lookups go on reporting what the test put there.
 */
#include "fake_gcd.h"

#include <gtest/gtest.h>

namespace boot::testing {

namespace {

fake_dxe_services* dxe = nullptr;
fake_memory_attribute* attribute = nullptr;

}  // namespace

fake_dxe_services::fake_dxe_services() {
  if (dxe != nullptr) ADD_FAILURE() << "two fake DXE services at once";
  dxe = this;
  table_.Hdr.Signature = DXE_SERVICES_SIGNATURE;
  table_.Hdr.HeaderSize = sizeof(EFI_DXE_SERVICES);
  table_.GetMemorySpaceDescriptor = get_descriptor;
  table_.SetMemorySpaceAttributes = set_attributes;
}

fake_dxe_services::~fake_dxe_services() { dxe = nullptr; }

EFI_STATUS EFIAPI fake_dxe_services::get_descriptor(EFI_PHYSICAL_ADDRESS base,
                                                    EFI_GCD_MEMORY_SPACE_DESCRIPTOR* descriptor) {
  dxe->calls.push_back({"GetMemorySpaceDescriptor", base, 0, 0});
  for (const auto& space : dxe->spaces) {
    // Subtracting avoids the overflow that base + length could have at the top of the address
    // space. A space at 0x1000 of length 0x1000 holds 0x1FFF but not 0x2000; one of length 0
    // matches only its own base.
    const bool inside = base >= space.base && (base - space.base < space.length || (space.length == 0 && base == space.base));
    if (!inside) continue;
    *descriptor = {};
    descriptor->BaseAddress = space.base;
    descriptor->Length = space.length;
    descriptor->GcdMemoryType = space.type;
    descriptor->Attributes = space.attributes;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI fake_dxe_services::set_attributes(EFI_PHYSICAL_ADDRESS base, u64 length, u64 attributes) {
  dxe->calls.push_back({"SetMemorySpaceAttributes", base, length, attributes});
  // sets_ advances on failed calls too, so an entry in set_failures hits one particular call.
  auto failure = dxe->set_failures.find(dxe->sets_++);
  return failure == dxe->set_failures.end() ? EFI_SUCCESS : failure->second;
}

fake_memory_attribute::fake_memory_attribute() {
  if (attribute != nullptr) ADD_FAILURE() << "two fake memory-attribute protocols at once";
  attribute = this;
  protocol_.SetMemoryAttributes = set;
  protocol_.ClearMemoryAttributes = clear;
}

fake_memory_attribute::~fake_memory_attribute() { attribute = nullptr; }

EFI_STATUS EFIAPI fake_memory_attribute::set(EFI_MEMORY_ATTRIBUTE_PROTOCOL* self, EFI_PHYSICAL_ADDRESS base,
                                             u64 length, u64 attributes) {
  EXPECT_EQ(self, &attribute->protocol_);
  attribute->calls.push_back({"Set", base, length, attributes});
  // The same status is returned until the test changes it, and the call is recorded either way.
  return attribute->set_status;
}

EFI_STATUS EFIAPI fake_memory_attribute::clear(EFI_MEMORY_ATTRIBUTE_PROTOCOL* self, EFI_PHYSICAL_ADDRESS base,
                                               u64 length, u64 attributes) {
  EXPECT_EQ(self, &attribute->protocol_);
  attribute->calls.push_back({"Clear", base, length, attributes});
  return attribute->clear_status;
}

}  // namespace boot::testing
