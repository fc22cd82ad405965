/*
 * Tests the small services the 16-bit stage builds on: the BIOS register preset, console output,
 * the heap, and command-line access with the serial console chosen from it. Each test sets up the
 * modelled segments, memory or ports, calls the service and examines the global state, the BIOS
 * requests or the port traffic. Rows that need a clean state call SetUp again.
 */
#include <boot/cmdline.h>
#include <boot/early_console.h>
#include <boot/setup/console.h>

#include "../../tests/fake_ports.h"
#include "stage_fixture.h"

namespace boot::testing {
namespace {

using ServicesTest = StageTest;

TEST_F(ServicesTest, PresetCarriesCarryAndTheSegments) {
  setup_model.segment = 0x1234;
  setup_model.fs = 0x0055;
  setup_model.gs = 0x0066;
  bios_regs regs;
  // Filling with a pattern first exposes any field the preset fails to write.
  std::memset(&regs, 0xAA, sizeof regs);
  bios_regs_init(&regs);

  EXPECT_EQ(regs.eflags, 0x1u) << "carry set, interrupts off";
  EXPECT_EQ(regs.ds, 0x1234);
  EXPECT_EQ(regs.es, 0x1234);
  EXPECT_EQ(regs.fs, 0x0055);
  EXPECT_EQ(regs.gs, 0x0066);
  for (u32 r : {regs.edi.e, regs.esi.e, regs.ebp.e, regs.esp.e, regs.ebx.e, regs.edx.e, regs.ecx.e, regs.eax.e})
    EXPECT_EQ(r, 0u);
}

TEST_F(ServicesTest, RegisterPartsAreLittleEndianWithinTheirField) {
  bios_regs regs{};
  regs.eax.e = 0x12345678;
  EXPECT_EQ(regs.eax.x, 0x5678);
  EXPECT_EQ(regs.eax.l, 0x78);
  EXPECT_EQ(regs.eax.h, 0x56);
  // Writing the high byte changes bits 8 to 15 alone: 0x56 becomes 0x0E and the other digits stay.
  regs.eax.h = 0x0E;
  EXPECT_EQ(regs.eax.e, 0x12340E78u);
}

TEST_F(ServicesTest, LineFeedGoesOutAsCarriageReturnLineFeedOnBothOutputs) {
  struct {
    u32 serial;
    std::string serial_bytes;
  } cases[] = {{0, ""}, {0x3F8, "a\r\nb"}, {0x2F8, "a\r\nb"}};
  for (const auto& c : cases) {
    SetUp();
    fake_ports ports;
    serial_base = c.serial;
    setup_print("a\nb");

    EXPECT_EQ(printed, "a\r\nb") << c.serial;
    EXPECT_EQ(ports.bytes_to(static_cast<u16>(c.serial)), c.serial_bytes);
    if (c.serial == 0) {
      EXPECT_TRUE(ports.reads.empty() && ports.writes.empty()) << "no port touched";
    }
    // Holds for the added carriage return as well as for the characters given.
    for (const bios_request& r : bios.requests) {
      EXPECT_EQ(r.vector, 0x10);
      EXPECT_EQ(r.regs.eax.h, 0x0E);
      EXPECT_EQ(r.regs.ebx.x, 0x0007) << "page 0, attribute 7";
      EXPECT_EQ(r.regs.ecx.x, 1);
    }
  }
}

TEST_F(ServicesTest, SerialCopyWaitsForTheTransmitterAtMostSoLong) {
  struct {
    // Status bit 0x20 means the transmitter can take a byte; 0x60 has it set too. With 0x00 it
    // never comes, and the wait gives up after 65535 reads.
    u8 status;
    size_t reads;
  } cases[] = {{0x20, 1}, {0x60, 1}, {0x00, 65535}};
  for (const auto& c : cases) {
    fake_ports ports;
    ports.read_value = c.status;
    serial_base = 0x3F8;
    setup_print_char('x');
    EXPECT_EQ(ports.reads.size(), c.reads) << int{c.status};
    // The line status register is at the base plus 5.
    for (u16 port : ports.reads) EXPECT_EQ(port, 0x3FD);
    EXPECT_EQ(ports.bytes_to(0x3F8), "x") << "sent also when the wait ran out";
  }
}

TEST_F(ServicesTest, HeapHandsOutEvenOffsetsAndReportsShortage) {
  setup_model.memory_end = 0x5801;
  setup_heap_reset();
  setup_heap_end = 0x5900;
  EXPECT_EQ(setup_heap_next, 0x5801u);
  // 0x5900 - 0x5801 is 0xFF.
  EXPECT_EQ(setup_heap_free(), 0xFF);

  u8* first = static_cast<u8*>(setup_heap_alloc(3, 5));
  EXPECT_EQ(first, setup_model.memory.data() + 0x5802);
  // The start is rounded from 0x5801 to 0x5802, and 3 * 5 = 15 bytes bring the mark to 0x5811.
  EXPECT_EQ(setup_heap_next, 0x5811u);
  u8* second = static_cast<u8*>(setup_heap_alloc(1, 2));
  EXPECT_EQ(second, setup_model.memory.data() + 0x5812) << "rounded up to even";

  // Allocation does not stop at the limit: the mark goes from 0x5814 to 0x5914, 0x14 past the end.
  // A caller must therefore ask setup_heap_free before it allocates.
  setup_heap_alloc(0x100, 1);
  EXPECT_LT(setup_heap_free(), 0) << "past the limit reads as a shortage";
  setup_heap_reset();
  EXPECT_EQ(setup_heap_next, 0x5801u);
}

TEST_F(ServicesTest, NoHeapWhenTheLimitIsTheImageEnd) {
  setup_heap_reset();
  EXPECT_EQ(setup_heap_free(), 0);
}

TEST_F(ServicesTest, CommandLineBeyondTheFirstMegabyteCountsAsMissing) {
  struct {
    u32 address;
    s32 quiet;
    s32 edd_length;
  } cases[] = {
      {0, -1, -1},
      {0x20000, 7, 3},
      {0x9F00A, 7, 3},
      {0xFFFF0, 7, 3},
      {0x100000, -1, -1},
      {0x8000000, -1, -1},
  };
  for (const auto& c : cases) {
    SetUp();
    // Just the start address decides. At 0xFFFF0 the 20 bytes of this line run past 1 MiB, and it
    // is still read.
    if (c.address != 0) command_line(c.address, "debug quiet edd=off");
    char value[8] = "x";
    EXPECT_EQ(boot_cmdline_flag("quiet"), c.quiet) << std::hex << c.address;
    EXPECT_EQ(boot_cmdline_value("edd", value, sizeof value), c.edd_length) << std::hex << c.address;
    if (c.edd_length > 0) {
      EXPECT_STREQ(value, "off");
    }
    TearDown();
    mapped.clear();
  }
}

TEST_F(ServicesTest, SerialConsoleOnlyFromALineBelowOneMegabyte) {
  struct {
    u32 address;
    u32 serial;
  } cases[] = {{0x20000, 0x2F8}, {0xFFFF0, 0x2F8}, {0x100000, 0}, {0, 0}};
  for (const auto& c : cases) {
    SetUp();
    fake_ports ports;
    if (c.address != 0) command_line(c.address, "earlyprintk=ttyS1,115200");
    early_console_setup();
    EXPECT_EQ(serial_base, c.serial) << std::hex << c.address;
    if (c.serial == 0) {
      EXPECT_TRUE(ports.writes.empty()) << "no UART programmed";
    } else {
      // 0x2FB is the line control register of the port at 0x2F8, and 0x03 selects 8 data bits, no
      // parity and one stop bit.
      EXPECT_EQ(ports.writes.front(), (port_write{0x2FB, 0x03, false})) << "through the stage's port routines";
    }
    TearDown();
    mapped.clear();
  }
}

}  // namespace
}  // namespace boot::testing
