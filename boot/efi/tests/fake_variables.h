// Firmware variables for host tests: a runtime services table over a store
// of named variables, with every GetVariable and SetVariable call recorded.
#pragma once

#include <boot/efi/runtime_services.h>
#include <boot/efi/status.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fake_firmware.h"

namespace boot::testing {

struct variable {
  u32 attributes;
  std::vector<u8> data;
};

struct variable_call {
  bool set;
  std::u16string name;
  EFI_GUID vendor;
  u32 attributes;         // SetVariable only
  UINTN data_size;        // as passed in
  bool data_given;        // a data buffer was passed
  bool attributes_asked;  // GetVariable only
};

class fake_variables {
 public:
  explicit fake_variables(fake_firmware& firmware);
  ~fake_variables();
  fake_variables(const fake_variables&) = delete;
  fake_variables& operator=(const fake_variables&) = delete;

  void store(const std::u16string& name, const EFI_GUID& vendor, variable value);
  const variable* find(const std::u16string& name, const EFI_GUID& vendor) const;
  // GetVariable of that variable returns status and does nothing else.
  void fail_get(const std::u16string& name, EFI_STATUS status) { get_failures_[name] = status; }
  void fail_set(EFI_STATUS status) { set_result_ = status; }

  const std::vector<variable_call>& calls() const { return calls_; }
  std::vector<std::u16string> names_read() const;

 private:
  using key = std::pair<std::u16string, std::vector<u8>>;
  static key key_of(const std::u16string& name, const EFI_GUID& vendor);
  static EFI_STATUS EFIAPI get_variable(const CHAR16* name, const EFI_GUID* vendor, u32* attributes,
                                        UINTN* data_size, void* data);
  static EFI_STATUS EFIAPI set_variable(const CHAR16* name, const EFI_GUID* vendor, u32 attributes,
                                        UINTN data_size, const void* data);

  fake_firmware& firmware_;
  EFI_RUNTIME_SERVICES runtime_{};
  std::map<key, variable> variables_;
  std::map<std::u16string, EFI_STATUS> get_failures_;
  EFI_STATUS set_result_ = EFI_SUCCESS;
  std::vector<variable_call> calls_;
};

}  // namespace boot::testing
