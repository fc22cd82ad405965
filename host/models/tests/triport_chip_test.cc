/*
 * Checks a chip with three 8-bit ports whose control register sets directions or changes single
 * bits of port C. A read returns the pins of an input port and the latch of an output port, so the
 * tests give pins and latches different values to tell them apart.
 */
#include "models/triport_chip.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(TriportChip, ComesOutOfResetWithEveryPortAnInput) {
  triport_chip chip;
  chip.drive_pins(triport_chip::port_a, 0x12);
  chip.drive_pins(triport_chip::port_b, 0x34);
  chip.drive_pins(triport_chip::port_c, 0x56);
  // Port A is an input after reset, so this write must not show up in the read below.
  chip.write8(triport_chip::port_a, 0xff);
  EXPECT_EQ(chip.mode(), triport_chip::reset_mode);
  EXPECT_EQ(chip.read8(triport_chip::port_a), 0x12);
  EXPECT_EQ(chip.read8(triport_chip::port_b), 0x34);
  EXPECT_EQ(chip.read8(triport_chip::port_c), 0x56);
  EXPECT_EQ(chip.read8(triport_chip::control), 0xff);
}

struct direction_case {
  uint8_t mode;
  uint8_t a, b, c;  // expected reads with pins 0xaa and latches 0x55
};

TEST(TriportChip, ModeWordChoosesEachPortAndEachHalfOfPortC) {
  // Bits 0x10, 0x02, 0x08 and 0x01 make A, B, upper C and lower C inputs. With 0x88, upper C reads
  // 0xa from the pins and lower C reads 5 from the latch: 0xa5.
  const direction_case cases[] = {
      {0x80, 0x55, 0x55, 0x55},  // all outputs
      {0x9b, 0xaa, 0xaa, 0xaa},  // all inputs
      {0x90, 0xaa, 0x55, 0x55},  // A in
      {0x82, 0x55, 0xaa, 0x55},  // B in
      {0x88, 0x55, 0x55, 0xa5},  // C upper in
      {0x81, 0x55, 0x55, 0x5a},  // C lower in
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << int{c.mode});
    triport_chip chip;
    for (auto p : {triport_chip::port_a, triport_chip::port_b, triport_chip::port_c}) chip.drive_pins(p, 0xaa);
    // The mode goes first because a mode word clears the latches.
    chip.write8(triport_chip::control, c.mode);
    for (auto p : {triport_chip::port_a, triport_chip::port_b, triport_chip::port_c}) chip.write8(p, 0x55);
    EXPECT_EQ(chip.read8(triport_chip::port_a), c.a);
    EXPECT_EQ(chip.read8(triport_chip::port_b), c.b);
    EXPECT_EQ(chip.read8(triport_chip::port_c), c.c);
  }
}

TEST(TriportChip, ModeWordClearsTheLatches) {
  triport_chip chip;
  chip.write8(triport_chip::control, 0x80);
  chip.write8(triport_chip::port_a, 0xff);
  chip.write8(triport_chip::port_c, 0xff);
  chip.write8(triport_chip::control, 0x80);
  EXPECT_EQ(chip.read8(triport_chip::port_a), 0);
  EXPECT_EQ(chip.read8(triport_chip::port_c), 0);
  EXPECT_EQ(chip.mode_writes(), 2u);
}

TEST(TriportChip, BitSetResetTouchesOnlyOneBitOfPortCAndKeepsTheMode) {
  triport_chip chip;
  chip.write8(triport_chip::control, 0x80);
  // With bit 7 clear, bits 3 to 1 name the port C bit and bit 0 is its new value: 0x0f gives bit 7
  // and value 1.
  chip.write8(triport_chip::control, 0x0f);  // set bit 7
  chip.write8(triport_chip::control, 0x03);  // set bit 1
  EXPECT_EQ(chip.latch(triport_chip::port_c), 0x82);
  chip.write8(triport_chip::control, 0x0e);  // clear bit 7
  EXPECT_EQ(chip.read8(triport_chip::port_c), 0x02);
  EXPECT_EQ(chip.mode(), 0x80);
  EXPECT_EQ(chip.mode_writes(), 1u);
}

}  // namespace
}  // namespace host
