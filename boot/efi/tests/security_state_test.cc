/*
 * Checks query_secure_boot_mode and request_memory_overwrite against a fake variable store. The
 * store is built on a fake_firmware, which has to come first, and records the reads and writes
 * made through it. A case stores variables or makes a named read fail, makes the call, then
 * compares the result, the console text or the recorded calls. Mode 1 stands for a state that
 * could not be determined, 2 for disabled and 3 for enabled; 2 is the silent one.
 */
#include <boot/efi/console.h>
#include <boot/efi/security_state.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fake_firmware.h"
#include "fake_variables.h"

namespace boot {
namespace {

using testing::fake_firmware;
using testing::fake_variables;
using testing::variable;

// With the UEFI attribute bits this is 2 | 4 = 6, and stored_attributes adds 1 to make 7, the
// value the overwrite tests write out.
constexpr u32 volatile_attributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr u32 stored_attributes = volatile_attributes | EFI_VARIABLE_NON_VOLATILE;

// An empty optional leaves its variable out of the store, so the read finds nothing; a non-zero
// failure status makes the read fail in another way.
struct mode_case {
  const char* label;
  std::optional<std::vector<u8>> secure_boot;
  EFI_STATUS secure_boot_failure;  // 0: none
  std::optional<u8> setup_mode;
  std::optional<variable> mok_state;
  EFI_GUID mok_vendor;
  EFI_STATUS mok_failure;
  u32 mode;
  std::u16string message;
};

TEST(SecureBootMode, FromTheVariables) {
  const std::u16string enabled = u"EFI stub: UEFI Secure Boot is enabled.\r\n";
  const std::u16string unknown = u"EFI stub: ERROR: Could not determine UEFI Secure Boot status.\r\n";
  const EFI_GUID mok = MOK_VARIABLE_GUID;
  // A missing SecureBoot means disabled, while another read error or a size other than one byte
  // means undetermined. A non-zero SecureBoot counts as on, and SetupMode has to be exactly 1 to
  // turn that off. The shim's request does so as well, but just as a single byte 1 under its own
  // vendor and without the non-volatile attribute; a value that fails one of these tests, or
  // cannot be read, leaves mode 3.
  const mode_case cases[] = {
      {"no SecureBoot", std::nullopt, 0, 1, std::nullopt, mok, 0, 2, u""},
      {"SecureBoot unreadable", std::nullopt, EFI_DEVICE_ERROR, 0, std::nullopt, mok, 0, 1, unknown},
      {"SecureBoot of two bytes", std::vector<u8>{1, 0}, 0, 0, std::nullopt, mok, 0, 1, unknown},
      {"SecureBoot 0", std::vector<u8>{0}, 0, 0, std::nullopt, mok, 0, 2, u""},
      {"SecureBoot 0 in setup mode", std::vector<u8>{0}, 0, 1, std::nullopt, mok, 0, 2, u""},
      {"setup mode", std::vector<u8>{1}, 0, 1, std::nullopt, mok, 0, 2, u""},
      {"user mode", std::vector<u8>{1}, 0, 0, std::nullopt, mok, 0, 3, enabled},
      {"SetupMode absent", std::vector<u8>{1}, 0, std::nullopt, std::nullopt, mok, 0, 3, enabled},
      {"SetupMode 2", std::vector<u8>{1}, 0, 2, std::nullopt, mok, 0, 3, enabled},
      {"SecureBoot 2", std::vector<u8>{2}, 0, 0, std::nullopt, mok, 0, 3, enabled},
      {"shim request, volatile", std::vector<u8>{1}, 0, 0, variable{volatile_attributes, {1}}, mok, 0, 2, u""},
      {"shim request, stored", std::vector<u8>{1}, 0, 0, variable{stored_attributes, {1}}, mok, 0, 3, enabled},
      {"shim state 2, volatile", std::vector<u8>{1}, 0, 0, variable{volatile_attributes, {2}}, mok, 0, 3, enabled},
      {"shim state of two bytes", std::vector<u8>{1}, 0, 0, variable{volatile_attributes, {1, 0}}, mok, 0, 3,
       enabled},
      {"shim state unreadable", std::vector<u8>{1}, 0, 0, variable{volatile_attributes, {1}}, mok, EFI_DEVICE_ERROR,
       3, enabled},
      {"shim state under the global vendor", std::vector<u8>{1}, 0, 0, variable{volatile_attributes, {1}},
       EFI_GLOBAL_VARIABLE, 0, 3, enabled},
  };
  for (const auto& c : cases) {
    fake_firmware firmware;
    fake_variables variables(firmware);
    if (c.secure_boot) variables.store(u"SecureBoot", EFI_GLOBAL_VARIABLE, {volatile_attributes, *c.secure_boot});
    if (c.secure_boot_failure != 0) variables.fail_get(u"SecureBoot", c.secure_boot_failure);
    if (c.setup_mode) variables.store(u"SetupMode", EFI_GLOBAL_VARIABLE, {volatile_attributes, {*c.setup_mode}});
    if (c.mok_state) variables.store(u"MokSBStateRT", c.mok_vendor, *c.mok_state);
    if (c.mok_failure != 0) variables.fail_get(u"MokSBStateRT", c.mok_failure);
    EXPECT_EQ(query_secure_boot_mode(), c.mode) << c.label;
    EXPECT_EQ(firmware.console_text(), c.message) << c.label;
  }
}

// SetupMode and MokSBStateRT are left unset, so this also shows that their absence does not end
// the query early.
TEST(SecureBootMode, ReadsOneByteOfEachInTurn) {
  fake_firmware firmware;
  fake_variables variables(firmware);
  variables.store(u"SecureBoot", EFI_GLOBAL_VARIABLE, {volatile_attributes, {1}});
  EXPECT_EQ(query_secure_boot_mode(), 3u);
  const auto& calls = variables.calls();
  ASSERT_EQ(calls.size(), 3u);
  const std::u16string names[] = {u"SecureBoot", u"SetupMode", u"MokSBStateRT"};
  const EFI_GUID vendors[] = {EFI_GLOBAL_VARIABLE, EFI_GLOBAL_VARIABLE, MOK_VARIABLE_GUID};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(calls[i].set);
    EXPECT_EQ(calls[i].name, names[i]);
    EXPECT_EQ(calls[i].vendor, vendors[i]);
    EXPECT_EQ(calls[i].data_size, 1u);
    EXPECT_TRUE(calls[i].data_given);
    // Attributes are asked for just with MokSBStateRT, where they decide whether the value counts.
    EXPECT_EQ(calls[i].attributes_asked, i == 2) << i;
  }
}

TEST(SecureBootMode, StopsAtTheFirstAnswerThatDecides) {
  fake_firmware firmware;
  fake_variables variables(firmware);
  EXPECT_EQ(query_secure_boot_mode(), 2u);
  EXPECT_EQ(variables.names_read(), std::vector<std::u16string>{u"SecureBoot"});

  variables.store(u"SecureBoot", EFI_GLOBAL_VARIABLE, {volatile_attributes, {1}});
  variables.store(u"SetupMode", EFI_GLOBAL_VARIABLE, {volatile_attributes, {1}});
  EXPECT_EQ(query_secure_boot_mode(), 2u);
  // The store's record runs on across both queries, so the first SecureBoot belongs to the earlier
  // one.
  EXPECT_EQ(variables.names_read(), (std::vector<std::u16string>{u"SecureBoot", u"SecureBoot", u"SetupMode"}));
}

struct overwrite_case {
  const char* label;
  bool exists;
  EFI_STATUS probe_failure;  // 0: none
  bool written;
};

TEST(MemoryOverwriteRequest, OnlyWhereTheVariableIsOffered) {
  // Absence holds the write back. A probe that fails in another way is still followed by the
  // write, which then creates the variable.
  const overwrite_case cases[] = {
      {"absent", false, 0, false},
      {"present", true, 0, true},
      {"probe fails otherwise", false, EFI_DEVICE_ERROR, true},
  };
  for (const auto& c : cases) {
    fake_firmware firmware;
    fake_variables variables(firmware);
    // Starts at 0 so that the 1 found later must come from the write.
    if (c.exists) variables.store(u"MemoryOverwriteRequestControl", MEMORY_ONLY_RESET_CONTROL_GUID, {7, {0}});
    if (c.probe_failure != 0) variables.fail_get(u"MemoryOverwriteRequestControl", c.probe_failure);
    request_memory_overwrite();
    const auto& calls = variables.calls();
    ASSERT_EQ(calls.size(), c.written ? 2u : 1u) << c.label;
    EXPECT_EQ(calls[0].name, u"MemoryOverwriteRequestControl") << c.label;
    EXPECT_EQ(calls[0].vendor, MEMORY_ONLY_RESET_CONTROL_GUID) << c.label;
    // The probe has no buffer and size 0: it asks whether the variable exists, not what it holds.
    EXPECT_EQ(calls[0].data_size, 0u) << c.label;
    EXPECT_FALSE(calls[0].data_given || calls[0].attributes_asked) << c.label;
    const auto* stored = variables.find(u"MemoryOverwriteRequestControl", MEMORY_ONLY_RESET_CONTROL_GUID);
    if (c.written) {
      EXPECT_TRUE(calls[1].set);
      EXPECT_EQ(calls[1].attributes, 7u);
      ASSERT_NE(stored, nullptr);
      EXPECT_EQ(stored->data, std::vector<u8>{1}) << c.label;
    } else {
      EXPECT_EQ(stored, nullptr) << c.label;
    }
    EXPECT_TRUE(firmware.console_text().empty()) << c.label;
  }
}

TEST(MemoryOverwriteRequest, FailedWriteIsSilent) {
  fake_firmware firmware;
  fake_variables variables(firmware);
  variables.store(u"MemoryOverwriteRequestControl", MEMORY_ONLY_RESET_CONTROL_GUID, {7, {0}});
  variables.fail_set(EFI_SECURITY_VIOLATION);
  request_memory_overwrite();
  // The probe and the refused write are both recorded, so the silence is not for want of trying.
  EXPECT_EQ(variables.calls().size(), 2u);
  EXPECT_TRUE(firmware.console_text().empty());
}

}  // namespace
}  // namespace boot
