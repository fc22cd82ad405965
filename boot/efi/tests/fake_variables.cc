/*
 * Serves GetVariable and SetVariable from a map keyed by name and vendor GUID. The constructor
 * hooks its runtime table into the system table and sets current, through which the callbacks find
 * the object, as these services take no self pointer; the destructor undoes both. Hence one store
 * exists at a time and the firmware must outlive it. Calls are logged before anything can refuse
 * them, so failed ones show too.
 */
#include "fake_variables.h"

#include <gtest/gtest.h>

#include <cstring>

namespace boot::testing {

namespace {

fake_variables* current = nullptr;

}  // namespace

fake_variables::fake_variables(fake_firmware& firmware) : firmware_(firmware) {
  // This marks the test as failed but does not stop it; the newer store takes over the calls.
  if (current != nullptr) ADD_FAILURE() << "two fake variable stores at once";
  current = this;
  runtime_.Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
  runtime_.Hdr.HeaderSize = sizeof(runtime_);
  runtime_.GetVariable = get_variable;
  runtime_.SetVariable = set_variable;
  firmware_.system_table().RuntimeServices = &runtime_;
}

fake_variables::~fake_variables() {
  firmware_.system_table().RuntimeServices = nullptr;
  current = nullptr;
}

fake_variables::key fake_variables::key_of(const std::u16string& name, const EFI_GUID& vendor) {
  // The GUID goes in as raw bytes because std::map needs an ordering, which a vector of bytes has.
  const u8* bytes = reinterpret_cast<const u8*>(&vendor);
  return {name, std::vector<u8>(bytes, bytes + sizeof(vendor))};
}

void fake_variables::store(const std::u16string& name, const EFI_GUID& vendor, variable value) {
  variables_[key_of(name, vendor)] = std::move(value);
}

const variable* fake_variables::find(const std::u16string& name, const EFI_GUID& vendor) const {
  auto it = variables_.find(key_of(name, vendor));
  // The pointer leads into the map, so a later store under the same key changes what it shows.
  return it == variables_.end() ? nullptr : &it->second;
}

std::vector<std::u16string> fake_variables::names_read() const {
  std::vector<std::u16string> names;
  for (const auto& call : calls_) {
    if (!call.set) names.push_back(call.name);
  }
  return names;
}

EFI_STATUS EFIAPI fake_variables::get_variable(const CHAR16* name, const EFI_GUID* vendor, u32* attributes,
                                               UINTN* data_size, void* data) {
  fake_variables& f = *current;
  f.calls_.push_back({false, name, *vendor, 0, *data_size, data != nullptr, attributes != nullptr});
  // Failures are keyed by name alone, so they hit that name under any vendor, and data_size keeps
  // the caller's value.
  auto failure = f.get_failures_.find(name);
  if (failure != f.get_failures_.end()) return failure->second;
  const variable* v = f.find(name, *vendor);
  if (v == nullptr) return EFI_NOT_FOUND;
  // The size check comes before the null check so that a size probe works: for a 5-byte variable,
  // size 0 and a null buffer give EFI_BUFFER_TOO_SMALL and size 5.
  if (*data_size < v->data.size()) {
    *data_size = static_cast<UINTN>(v->data.size());
    return EFI_BUFFER_TOO_SMALL;
  }
  if (data == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy(data, v->data.data(), v->data.size());
  *data_size = static_cast<UINTN>(v->data.size());
  if (attributes != nullptr) *attributes = v->attributes;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_variables::set_variable(const CHAR16* name, const EFI_GUID* vendor, u32 attributes,
                                               UINTN data_size, const void* data) {
  fake_variables& f = *current;
  f.calls_.push_back({true, name, *vendor, attributes, data_size, data != nullptr, false});
  // A scripted failure leaves the store as it was, though the call is already logged.
  if (f.set_result_ != EFI_SUCCESS) return f.set_result_;
  const u8* bytes = static_cast<const u8*>(data);
  f.store(name, *vendor, {attributes, std::vector<u8>(bytes, bytes + data_size)});
  return EFI_SUCCESS;
}

}  // namespace boot::testing
