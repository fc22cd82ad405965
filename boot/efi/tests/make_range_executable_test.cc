#include <boot/efi/stub_entry.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_firmware.h"
#include "fake_gcd.h"

namespace boot {
namespace {

using testing::attribute_call;
using testing::fake_dxe_services;
using testing::fake_firmware;
using testing::fake_memory_attribute;
using testing::gcd_space;

constexpr u32 MiB = 0x100000;
constexpr u32 kernel = 16 * MiB;
constexpr u32 text_size = 0x90F123;
constexpr u32 text_end = 0x190F123;
constexpr u32 text_end_page = 0x1910000;

std::string console(const fake_firmware& f) {
  std::u16string text = f.console_text();
  return std::string(text.begin(), text.end());
}

struct rig {
  rig() {
    dxe_services = nullptr;
    memory_attribute_protocol = nullptr;
  }
  ~rig() {
    dxe_services = nullptr;
    memory_attribute_protocol = nullptr;
  }
  fake_firmware firmware;
  fake_dxe_services dxe;
  fake_memory_attribute attribute;
};

TEST(MakeRangeExecutable, WithoutEitherServiceNothingChanges) {
  rig r;
  EXPECT_EQ(make_range_executable(kernel, text_size), EFI_SUCCESS);
  EXPECT_TRUE(r.dxe.calls.empty());
  EXPECT_TRUE(r.attribute.calls.empty());
  EXPECT_EQ(r.firmware.total_calls(), 0u);
}

TEST(MakeRangeExecutable, TheProtocolMakesWholePagesReadOnlyBeforeItClearsNoExecute) {
  rig r;
  memory_attribute_protocol = r.attribute.interface();
  dxe_services = r.dxe.table();
  EXPECT_EQ(make_range_executable(kernel + 0x123, text_size - 0x123 + 1), EFI_SUCCESS);
  const u64 length = text_end_page - kernel;
  EXPECT_EQ(r.attribute.calls, (std::vector<attribute_call>{{"Set", kernel, length, EFI_MEMORY_RO},
                                                            {"Clear", kernel, length, EFI_MEMORY_XP}}));
  EXPECT_TRUE(r.dxe.calls.empty()) << "the protocol wins over the DXE services";
}

TEST(MakeRangeExecutable, ProtocolFailuresAreReturnedAfterTheirWarning) {
  struct failure_case {
    const char* name;
    EFI_STATUS set_status;
    EFI_STATUS clear_status;
    const char* warning;
    size_t calls;
  };
  const failure_case cases[] = {
      {"read-only refused", EFI_ACCESS_DENIED, EFI_SUCCESS, "EFI stub: WARNING: Failed to set EFI_MEMORY_RO attribute\r\n",
       1},
      {"no-execute kept", EFI_SUCCESS, EFI_UNSUPPORTED,
       "EFI stub: WARNING: Failed to clear EFI_MEMORY_XP attribute\r\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig r;
    memory_attribute_protocol = r.attribute.interface();
    r.attribute.set_status = c.set_status;
    r.attribute.clear_status = c.clear_status;
    EXPECT_EQ(make_range_executable(kernel, text_size), c.set_status != EFI_SUCCESS ? c.set_status : c.clear_status);
    EXPECT_EQ(console(r.firmware), c.warning);
    EXPECT_EQ(r.attribute.calls.size(), c.calls);
  }
}

TEST(MakeRangeExecutable, TheDxeRouteResetsProtectedSystemMemoryDescriptorByDescriptor) {
  rig r;
  dxe_services = r.dxe.table();
  r.dxe.spaces = {
      {0x0, 0x1200000, EfiGcdMemoryTypeSystemMemory, EFI_MEMORY_RO | EFI_MEMORY_WB},
      {0x1200000, 0x200000, 3, EFI_MEMORY_XP},                           // not system memory
      {0x1400000, 0x400000, EfiGcdMemoryTypeSystemMemory, EFI_MEMORY_WB},  // neither RO nor XP
      {0x1800000, 0x3000000, EfiGcdMemoryTypeSystemMemory, EFI_MEMORY_XP},
  };
  EXPECT_EQ(make_range_executable(kernel + 0x10, text_size - 0x10), EFI_SUCCESS);
  EXPECT_EQ(r.dxe.calls, (std::vector<attribute_call>{
                             {"GetMemorySpaceDescriptor", kernel + 0x10, 0, 0},
                             {"SetMemorySpaceAttributes", kernel, 0x200000, EFI_MEMORY_WB},
                             {"GetMemorySpaceDescriptor", 0x1200000, 0, 0},
                             {"GetMemorySpaceDescriptor", 0x1400000, 0, 0},
                             {"GetMemorySpaceDescriptor", 0x1800000, 0, 0},
                             {"SetMemorySpaceAttributes", 0x1800000, text_end_page - 0x1800000, EFI_MEMORY_WB},
                         }));
  EXPECT_EQ(console(r.firmware), "");
}

TEST(MakeRangeExecutable, DxeRouteProblemsEndTheWalkWithSuccess) {
  struct walk_case {
    const char* name;
    std::vector<gcd_space> spaces;
    std::map<u32, EFI_STATUS> set_failures;
    size_t calls;
    const char* console;
  };
  const walk_case cases[] = {
      {"no descriptor for the start", {}, {}, 1, ""},
      {"a refused reset is reported and stops the walk",
       {{0x0, 0x1200000, EfiGcdMemoryTypeSystemMemory, EFI_MEMORY_XP},
        {0x1200000, 0x3000000, EfiGcdMemoryTypeSystemMemory, EFI_MEMORY_XP}},
       {{0, EFI_ACCESS_DENIED}},
       2,
       "EFI stub: WARNING: Unable to unprotect memory range [01000000,01200000]: 8000000f\r\n"},
      {"an empty descriptor ends the walk instead of repeating it",
       {{kernel, 0, EfiGcdMemoryTypeSystemMemory, EFI_MEMORY_XP}},
       {},
       1,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig r;
    dxe_services = r.dxe.table();
    r.dxe.spaces = c.spaces;
    r.dxe.set_failures = c.set_failures;
    EXPECT_EQ(make_range_executable(kernel, text_size), EFI_SUCCESS);
    EXPECT_EQ(r.dxe.calls.size(), c.calls);
    EXPECT_EQ(console(r.firmware), c.console);
  }
}

TEST(MakeRangeExecutable, ADescriptorReachingPast4GiBIsClippedLikeAnyOther) {
  rig r;
  dxe_services = r.dxe.table();
  r.dxe.spaces = {{0x100000, 0x100000000, EfiGcdMemoryTypeSystemMemory, EFI_MEMORY_XP}};
  EXPECT_EQ(make_range_executable(kernel, text_end - kernel), EFI_SUCCESS);
  EXPECT_EQ(r.dxe.calls, (std::vector<attribute_call>{
                             {"GetMemorySpaceDescriptor", kernel, 0, 0},
                             {"SetMemorySpaceAttributes", kernel, text_end_page - kernel, EFI_MEMORY_WB},
                         }));
}

}  // namespace
}  // namespace boot
