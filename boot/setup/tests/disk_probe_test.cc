#include <boot/setup/probes.h>

#include <map>

#include "stage_fixture.h"

namespace boot::testing {
namespace {

constexpr const char probing[] = "Probing EDD (edd=off to disable)... ";

struct drive {
  bool edd = true;
  u16 bytes_per_sector = 512;
  bool geometry = true;
  bool readable = true;
  u32 signature = 0;
  bool boot_mark = true;
};

class DiskProbeTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    drives.clear();
    sector_offsets.clear();
    setup_boot_params.protocol_header.load_flags = load_flag_heap_end_set;
    setup_boot_params.protocol_header.heap_end_offset = 0xFE00;
    answer(0x13, 0x41, [this](bios_regs& regs) {
      auto d = drives.find(regs.edx.l);
      if (d == drives.end() || !d->second.edd || regs.ebx.x != 0x55AA) return;
      regs.eflags &= ~flag_carry;
      regs.eax.h = 0x30;
      regs.ebx.x = 0xAA55;
      regs.ecx.x = 0x0007;
    });
    answer(0x13, 0x48, [this](bios_regs& regs) {
      u8* buffer = static_cast<u8*>(far_pointer(regs.ds, regs.esi.x));
      EXPECT_EQ(buffer[0] | buffer[1] << 8, 74) << "size set before the call";
      const drive& d = drives.at(regs.edx.l);
      buffer[2] = regs.edx.l;  // flags: which drive answered
      buffer[0x18] = static_cast<u8>(d.bytes_per_sector);
      buffer[0x19] = static_cast<u8>(d.bytes_per_sector >> 8);
      regs.eflags &= ~flag_carry;
    });
    answer(0x13, 0x08, [this](bios_regs& regs) {
      EXPECT_EQ(regs.es, 0);
      EXPECT_EQ(regs.edi.x, 0);
      if (!drives.at(regs.edx.l).geometry) return;
      regs.eflags &= ~flag_carry;
      regs.ecx.l = 0xFF;  // sectors 0x3F, cylinder bits 8-9 set
      regs.ecx.h = 0x12;
      regs.edx.h = 0x0F;
    });
    answer(0x13, 0x02, [this](bios_regs& regs) {
      EXPECT_EQ(regs.eax.l, 1);
      EXPECT_EQ(regs.ecx.x, 0x0001);
      EXPECT_EQ(regs.edx.h, 0);
      u8* buffer = static_cast<u8*>(far_pointer(regs.es, regs.ebx.x));
      sector_offsets[regs.edx.l] = static_cast<u32>(buffer - setup_model.memory.data());
      auto d = drives.find(regs.edx.l);
      if (d == drives.end() || !d->second.readable) return;
      for (u32 i = 0; i < d->second.bytes_per_sector; ++i) EXPECT_EQ(buffer[i], 0) << "zeroed first";
      std::memcpy(buffer + 0x1B8, &d->second.signature, 4);
      if (d->second.boot_mark) {
        buffer[0x1FE] = 0x55;
        buffer[0x1FF] = 0xAA;
      }
      regs.eflags &= ~flag_carry;
    });
  }

  std::vector<u8> recorded_drives() const {
    std::vector<u8> out;
    for (u32 i = 0; i < setup_boot_params.edd_count; ++i) out.push_back(setup_boot_params.edd_table[i].drive);
    return out;
  }

  std::map<u8, drive> drives;
  std::map<u8, u32> sector_offsets;  // drive -> buffer offset of its read
};

TEST_F(DiskProbeTest, RecordOfAnEddDrive) {
  drives[0x80] = {.signature = 0x11223344};
  probe_disks();

  ASSERT_EQ(setup_boot_params.edd_count, 1);
  const edd_drive_record& r = setup_boot_params.edd_table[0];
  EXPECT_EQ(r.drive, 0x80);
  EXPECT_EQ(r.edd_version, 0x30);
  EXPECT_EQ(r.interface_support, 0x0007);
  EXPECT_EQ(r.legacy_max_cylinder, 0x312);
  EXPECT_EQ(r.legacy_max_head, 0x0F);
  EXPECT_EQ(r.legacy_sectors_per_track, 0x3F);
  EXPECT_EQ(r.drive_parameters[0], 74);
  EXPECT_EQ(r.drive_parameters[2], 0x80) << "the AH=48h answer is kept";
  EXPECT_EQ(setup_boot_params.mbr_signatures[0], 0x11223344u);
  EXPECT_EQ(setup_boot_params.mbr_signature_count, 1);
  EXPECT_EQ(printed, std::string(probing) + "ok\r\n");
  EXPECT_EQ(calls_to(0x13, 0x41).size(), 16u) << "every drive number is asked";
  EXPECT_EQ(calls_to(0x13, 0x02).size(), 16u);
}

TEST_F(DiskProbeTest, FailedGeometryLeavesTheLegacyFieldsZero) {
  drives[0x80] = {.geometry = false};
  probe_disks();
  ASSERT_EQ(setup_boot_params.edd_count, 1);
  const edd_drive_record& r = setup_boot_params.edd_table[0];
  EXPECT_EQ(r.legacy_max_cylinder, 0);
  EXPECT_EQ(r.legacy_max_head, 0);
  EXPECT_EQ(r.legacy_sectors_per_track, 0);
}

TEST_F(DiskProbeTest, Options) {
  struct {
    u32 line_at;
    const char* line;
    bool text;
    u8 edd_count;
    u8 signature_count;
  } cases[] = {
      {0, nullptr, true, 1, 1},
      {0x20000, "edd=off", false, 0, 0},
      {0x20000, "edd=skip", true, 1, 0},
      {0x20000, "edd=skipmbr", true, 1, 0},
      {0x20000, "edd=skipmbrx", true, 1, 0},
      {0x20000, "edd=offset", true, 1, 1},
      {0x20000, "edd=on", true, 1, 1},
      {0x20000, "edd=", true, 1, 1},
      {0x20000, "edd=off edd=on", true, 1, 1},
      {0x20000, "quiet", false, 1, 1},
      {0x20000, "quiet edd=skip", false, 1, 0},
      {0x20000, "quietly", true, 1, 1},
      {0x100000, "quiet edd=off", true, 1, 1},
  };
  for (const auto& c : cases) {
    SetUp();
    drives[0x80] = {.signature = 0xCAFE};
    if (c.line) command_line(c.line_at, c.line);
    probe_disks();
    const char* name = c.line ? c.line : "(no line)";
    EXPECT_EQ(printed, c.text ? std::string(probing) + "ok\r\n" : "") << name;
    EXPECT_EQ(setup_boot_params.edd_count, c.edd_count) << name;
    EXPECT_EQ(setup_boot_params.mbr_signature_count, c.signature_count) << name;
    if (c.edd_count == 0) {
      EXPECT_TRUE(calls().empty()) << name;
    }
    TearDown();
    mapped.clear();
  }
}

TEST_F(DiskProbeTest, SignatureSlotsFollowTheDriveNumbers) {
  drives[0x80] = {.edd = false, .signature = 0xA0};
  drives[0x81] = {.readable = false};
  drives[0x82] = {.signature = 0xA2};
  drives[0x83] = {.signature = 0xA3, .boot_mark = false};
  probe_disks();

  EXPECT_EQ(setup_boot_params.mbr_signatures[0], 0xA0u) << "a drive without EDD still gives its signature";
  EXPECT_EQ(setup_boot_params.mbr_signatures[1], 0u);
  EXPECT_EQ(setup_boot_params.mbr_signatures[2], 0xA2u);
  EXPECT_EQ(setup_boot_params.mbr_signatures[3], 0xA3u) << "stored without the boot mark";
  EXPECT_EQ(setup_boot_params.mbr_signature_count, 3) << "the last drive with the mark counts";
  EXPECT_EQ(recorded_drives(), (std::vector<u8>{0x81, 0x82, 0x83}));
}

TEST_F(DiskProbeTest, AtMostSixRecordsButEveryDriveGivesItsSignature) {
  for (u8 d = 0x80; d < 0x88; ++d) drives[d] = {.signature = 0x100u + d};
  probe_disks();

  EXPECT_EQ(setup_boot_params.edd_count, 6);
  EXPECT_EQ(recorded_drives(), (std::vector<u8>{0x80, 0x81, 0x82, 0x83, 0x84, 0x85}));
  for (u32 slot = 0; slot < 8; ++slot) EXPECT_EQ(setup_boot_params.mbr_signatures[slot], 0x180u + slot);
  EXPECT_EQ(setup_boot_params.mbr_signature_count, 8);
}

TEST_F(DiskProbeTest, SectorBufferAlignedInPhysicalMemoryBelowTheHeapEnd) {
  struct {
    u16 segment;
    u16 memory_end;
    u16 bytes_per_sector;
    u16 heap_end_offset;
    u32 offset;  // 0: no read
  } cases[] = {
      {0x1000, 0x5800, 512, 0xFE00, 0x5800},
      {0x1000, 0x5801, 512, 0xFE00, 0x5A00},
      {0x1000, 0x5800, 0, 0xFE00, 0x5800},
      {0x1000, 0x5800, 4096, 0x7000, 0x6000},
      {0x1000, 0x5800, 4096, 0x6FFF, 0},
      {0x1020, 0x5800, 4096, 0x7000, 0x5E00},
      {0x9000, 0x5800, 512, 0x5A00, 0x5800},
      {0x9000, 0x5800, 512, 0x59FF, 0},
      {0x9000, 0x5800, 0x8000, 0xFE00, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    setup_model.segment = c.segment;
    setup_model.memory_end = c.memory_end;
    setup_boot_params.protocol_header.heap_end_offset = c.heap_end_offset;
    drives[0x80] = {.bytes_per_sector = c.bytes_per_sector, .signature = 0x5150};
    probe_disks();

    if (c.offset == 0) {
      EXPECT_EQ(sector_offsets.count(0x80), 0u) << c.bytes_per_sector << " " << std::hex << c.heap_end_offset;
      EXPECT_EQ(setup_boot_params.mbr_signature_count, 0);
    } else {
      EXPECT_EQ(sector_offsets[0x80], c.offset) << std::hex << c.segment << " " << c.memory_end;
      EXPECT_EQ(setup_boot_params.mbr_signatures[0], 0x5150u);
    }
  }
}

TEST_F(DiskProbeTest, NoHeapNoSignatures) {
  setup_boot_params.protocol_header.load_flags = 0;
  drives[0x80] = {.signature = 1};
  probe_disks();
  EXPECT_EQ(setup_boot_params.edd_count, 1);
  EXPECT_TRUE(calls_to(0x13, 0x02).empty());
  EXPECT_EQ(setup_boot_params.mbr_signature_count, 0);
}

// A sector size the buffer rule cannot serve: not a power of two would
// align the buffer below E into the stage's own memory, below 512 would put
// the signature outside the buffer.
TEST_F(DiskProbeTest, ImplausibleSectorSizesGetNoRead) {
  for (u16 size : {256, 768, 1000, 3072}) {
    SetUp();
    drives[0x80] = {.bytes_per_sector = size, .signature = 1};
    probe_disks();
    EXPECT_EQ(sector_offsets.count(0x80), 0u) << size;
    EXPECT_EQ(setup_boot_params.edd_count, 1) << size;
  }
}

}  // namespace
}  // namespace boot::testing
