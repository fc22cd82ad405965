#include <boot/acpi_rsdp.h>
#include <boot/boot_params.h>
#include <boot/console.h>
#include <boot/halt.h>
#include <boot/phys.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_ports.h"

namespace boot {
namespace {

constexpr u32 low_memory_size = 0x100000 + 0x100;  // through 1 MiB and the RSDP tail past it

u32 host_address(const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); }

// One firmware configuration table entry of either layout.
struct table_entry {
  efi_guid guid;
  u64 address;
};

class FindRsdpTest : public ::testing::Test {
 public:
  void SetUp() override {
    low.assign(low_memory_size, 0);
    phys_map(0, low_memory_size, low.data());
    current_boot_params = &block;
    serial_base = 0x3F8;  // so that fatal messages can be read
  }
  void TearDown() override {
    phys_unmap(0);
    current_boot_params = nullptr;
    serial_base = 0;
  }

  // A valid RSDP of the given revision at a physical address.
  void put_rsdp(u32 at, u8 revision, bool good_long_sum = true) {
    u8* p = &low[at];
    std::memcpy(p, "RSD PTR ", 8);
    p[15] = revision;
    for (u32 i = 16; i < 36; ++i) p[i] = static_cast<u8>(i * 3);
    p[8] = 0;
    u8 sum = 0;
    for (u32 i = 0; i < 20; ++i) sum = static_cast<u8>(sum + p[i]);
    p[8] = static_cast<u8>(-sum);
    p[32] = 0;
    sum = 0;
    for (u32 i = 0; i < 36; ++i) sum = static_cast<u8>(sum + p[i]);
    p[32] = static_cast<u8>(-sum + (good_long_sum ? 0 : 1));
  }
  void ebda_segment(u16 segment) { std::memcpy(&low[0x40E], &segment, 2); }

  // A system table and configuration table in host memory.
  void efi(const char* signature, const std::vector<table_entry>& entries, u32 table_high = 0) {
    std::memcpy(&block.efi_handoff.loader_signature, signature, 4);
    bool wide = std::strcmp(signature, "EL64") == 0;
    u32 entry_size = wide ? 24 : 20;
    config.assign(entries.size() * entry_size + 8, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
      u8* e = &config[i * entry_size];
      std::memcpy(e, &entries[i].guid, 16);
      std::memcpy(e + 16, &entries[i].address, wide ? 8 : 4);
    }
    system_table.assign(0x80, 0);
    u32 count = static_cast<u32>(entries.size());
    u32 table = host_address(config.data());
    if (wide) {
      std::memcpy(&system_table[0x68], &count, 4);
      std::memcpy(&system_table[0x70], &table, 4);
      std::memcpy(&system_table[0x74], &table_high, 4);
    } else {
      std::memcpy(&system_table[0x40], &count, 4);
      std::memcpy(&system_table[0x44], &table, 4);
    }
    block.efi_handoff.system_table = host_address(system_table.data());
  }

  // Runs find_rsdp expecting a halt; gives what went out on the serial port.
  std::string halt_message() {
    testing::fake_ports ports;
    EXPECT_THROW(find_rsdp(), halted);
    return ports.bytes_to(0x3F8);
  }

  std::vector<u8> low;
  std::vector<u8> system_table;
  std::vector<u8> config;
  boot_params block{};
};

const efi_guid other_guid = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST_F(FindRsdpTest, LoaderValueIsKeptWithoutLookingFurther) {
  block.acpi_rsdp_address = 0x1234567890ull;
  std::memcpy(&block.efi_handoff.loader_signature, "EL64", 4);  // would halt if read
  put_rsdp(0xE0000, 0);
  EXPECT_EQ(find_rsdp(), 0x1234567890ull);
}

TEST_F(FindRsdpTest, BiosScanChecksSignatureAndSums) {
  struct scan_case {
    const char* name;
    void (*prepare)(FindRsdpTest&);
    u64 expected;
  };
  const scan_case cases[] = {
      {"nothing anywhere", [](FindRsdpTest&) {}, 0},
      {"revision 0 ignores bytes 20-35",
       [](FindRsdpTest& t) {
         t.put_rsdp(0xF0000, 0, false);
       },
       0xF0000},
      {"revision 2 with a bad long sum is skipped",
       [](FindRsdpTest& t) {
         t.put_rsdp(0xE0000, 2, false);
         t.put_rsdp(0xE0010, 2);
       },
       0xE0010},
      {"bad short sum is skipped",
       [](FindRsdpTest& t) {
         t.put_rsdp(0xE0000, 0);
         t.low[0xE0000 + 9] ^= 1;
         t.put_rsdp(0xE1000, 0);
       },
       0xE1000},
      {"signature must match",
       [](FindRsdpTest& t) {
         t.put_rsdp(0xE0000, 0);
         t.low[0xE0000 + 7] = 'X';
       },
       0},
      {"only 16-byte positions count",
       [](FindRsdpTest& t) { t.put_rsdp(0xE0008, 0); }, 0},
      {"the very last position, long sum past the area",
       [](FindRsdpTest& t) { t.put_rsdp(0xFFFF0, 2); }, 0xFFFF0},
      {"EBDA segment 0x40 is not searched",
       [](FindRsdpTest& t) {
         t.ebda_segment(0x40);
         t.put_rsdp(0x400, 0);
       },
       0},
      {"EBDA segment 0x41 covers 0x410-0x80F",
       [](FindRsdpTest& t) {
         t.ebda_segment(0x41);
         t.put_rsdp(0x800, 0);
       },
       0x800},
      {"and not 0x810",
       [](FindRsdpTest& t) {
         t.ebda_segment(0x41);
         t.put_rsdp(0x810, 0);
       },
       0},
      {"EBDA before the BIOS area",
       [](FindRsdpTest& t) {
         t.ebda_segment(0x9FC0);
         t.put_rsdp(0x9FC00 + 0x3F0, 2);
         t.put_rsdp(0xE0000, 2);
       },
       0x9FFF0},
  };
  for (const scan_case& c : cases) {
    std::fill(low.begin(), low.end(), 0);
    c.prepare(*this);
    EXPECT_EQ(find_rsdp(), c.expected) << c.name;
  }
}

TEST_F(FindRsdpTest, EfiTableWinsOverTheBiosArea) {
  put_rsdp(0xE0000, 0);
  for (const char* signature : {"EL32", "EL64"}) {
    efi(signature, {{other_guid, 0x1111}, {acpi_10_table_guid, 0x2222}, {acpi_20_table_guid, 0x3333}});
    EXPECT_EQ(find_rsdp(), 0x3333u) << signature;
    efi(signature, {{acpi_10_table_guid, 0x2222}, {acpi_20_table_guid, 0}});
    EXPECT_EQ(find_rsdp(), 0x2222u) << signature;
    efi(signature, {{other_guid, 0x1111}});
    EXPECT_EQ(find_rsdp(), 0xE0000u) << signature;
    efi(signature, {});
    EXPECT_EQ(find_rsdp(), 0xE0000u) << signature;
  }
}

TEST_F(FindRsdpTest, EntryAboveFourGigabytesEndsTheEfiSearch) {
  put_rsdp(0xE0000, 0);
  efi("EL64", {{other_guid, 0x100000000ull}, {acpi_20_table_guid, 0x3333}, {acpi_10_table_guid, 0x2222}});
  EXPECT_EQ(find_rsdp(), 0xE0000u);
  // The 32-bit layout has no high half: the next entry's GUID follows at 20.
  efi("EL32", {{other_guid, 0x100000000ull}, {acpi_20_table_guid, 0x3333}});
  EXPECT_EQ(find_rsdp(), 0x3333u);
}

// A configuration table above 4 GiB cannot be read here; its low half names
// some other memory, which must not be searched.
TEST_F(FindRsdpTest, ConfigurationTableAboveFourGigabytesIsNotScanned) {
  put_rsdp(0xE0000, 0);
  efi("EL64", {{acpi_20_table_guid, 0x3333}}, 1);
  u32 table, count;
  EXPECT_EQ(efi_config_table(&block, &table, &count), efi_table_unreachable);
  EXPECT_EQ(find_rsdp(), 0xE0000u);
}

TEST_F(FindRsdpTest, HighHalvesMeanNoEfiHandOff) {
  put_rsdp(0xE0000, 0);
  std::memcpy(&block.efi_handoff.loader_signature, "EL32", 4);  // system table 0: would halt
  block.efi_handoff.memory_map_high = 1;
  EXPECT_EQ(find_rsdp(), 0xE0000u);
  std::memcpy(&block.efi_handoff.loader_signature, "EL64", 4);
  block.efi_handoff.memory_map_high = 0;
  block.efi_handoff.system_table_high = 1;
  EXPECT_EQ(find_rsdp(), 0xE0000u);
}

TEST_F(FindRsdpTest, InconsistentHandOffHalts) {
  std::memcpy(&block.efi_handoff.loader_signature, "EL64", 4);
  EXPECT_EQ(halt_message(), "\r\n\r\nEFI support advertised, but unable to locate system table.\r\n\r\n -- System halted");

  efi("EL32", {});
  std::memcpy(&system_table[0x44], "\0\0\0\0", 4);
  EXPECT_EQ(halt_message(), "\r\n\r\nEFI config table not found.\r\n\r\n -- System halted");
}

TEST(FirmwareKindTest, SignatureAndHighHalves) {
  struct kind_case {
    const char* signature;
    u32 system_table_high;
    u32 memory_map_high;
    s32 kind;
  };
  const kind_case cases[] = {{"EL64", 0, 0, 0}, {"EL32", 0, 0, 1}, {"EL16", 0, 0, 2}, {"el32", 0, 0, 2},
                             {"\0\0\0\0", 0, 0, 2}, {"EL32", 1, 0, 2}, {"EL64", 0, 1, 2}};
  for (const kind_case& c : cases) {
    boot_params block{};
    std::memcpy(&block.efi_handoff.loader_signature, c.signature, 4);
    block.efi_handoff.system_table_high = c.system_table_high;
    block.efi_handoff.memory_map_high = c.memory_map_high;
    EXPECT_EQ(firmware_kind(&block), c.kind) << c.signature;
  }
}

TEST(EfiConfigTableTest, RefusesWhatItCannotRead) {
  boot_params block{};
  u32 table = 7, count = 7;
  std::vector<u8> system_table(0x80, 0);
  std::memcpy(&block.efi_handoff.loader_signature, "EL32", 4);
  EXPECT_EQ(efi_config_table(&block, &table, &count), -22);  // no system table
  block.efi_handoff.system_table = host_address(system_table.data());
  EXPECT_EQ(efi_config_table(&block, nullptr, &count), -22);
  EXPECT_EQ(efi_config_table(&block, &table, nullptr), -22);
  EXPECT_EQ(table, 7u);
  std::memcpy(&block.efi_handoff.loader_signature, "BIOS", 4);
  EXPECT_EQ(efi_config_table(&block, &table, &count), -22);
  EXPECT_EQ(efi_find_table(&block, host_address(system_table.data()), 1, acpi_20_table_guid), 0u);
}

}  // namespace
}  // namespace boot
