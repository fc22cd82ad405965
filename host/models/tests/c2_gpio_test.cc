/*
 * Drives a C2 target through the port latch of c2_gpio and reads the answer back from the same
 * port. The rig's put() rewrites the whole latch, and strobe() moves the simulated clock. Strobes
 * reach the target only while the connect bit is set.
 */
#include "../c2_gpio.h"

#include <gtest/gtest.h>

namespace host {
namespace {

struct rig {
  uint64_t now = 0;
  c2_target target{{0x2A, 0x01, 64, 1}, [this] { return now; }};
  c2_gpio gpio{target};
  uint8_t latch = c2_gpio::clock;

  void put(uint8_t bits, bool on) {
    latch = on ? latch | bits : latch & ~bits;
    gpio.write8(0, latch);
  }
  void strobe() {
    put(c2_gpio::clock, false);
    now += 1000;
    put(c2_gpio::clock, true);
    now += 1000;
  }
  void out(bool bit) {
    put(c2_gpio::data_out, bit);
    strobe();
  }
};

TEST(C2Gpio, PassesTheLinesOnlyWhileConnected) {
  rig r;
  r.strobe();
  EXPECT_EQ(r.target.strobe_count(), 0u);
  r.put(c2_gpio::connect, true);
  EXPECT_TRUE(r.gpio.connected());

  // Address write of the device id register, then a data read.
  r.strobe();
  r.put(c2_gpio::drive, true);
  // Instruction bits 1, 1 select an address write; the eight zeros are address 0x00.
  for (bool bit : {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}) r.out(bit);
  r.put(c2_gpio::drive, false);
  r.strobe();
  r.strobe();
  r.put(c2_gpio::drive, true);
  for (bool bit : {0, 0, 0, 0}) r.out(bit);
  r.put(c2_gpio::drive, false);
  r.strobe();
  EXPECT_TRUE(r.gpio.read8(0) & c2_gpio::data_in);  // WAIT answered
  uint8_t v = 0;
  for (int i = 0; i < 8; ++i) {
    r.strobe();
    // The first bit received is the lowest, so it enters at bit 7 and seven more shifts bring it
    // to bit 0.
    v = static_cast<uint8_t>(v >> 1 | ((r.gpio.read8(0) & c2_gpio::data_in) ? 0x80 : 0));
  }
  r.strobe();
  EXPECT_EQ(v, 0x2A);
  EXPECT_EQ(r.target.protocol_errors(), 0u);

  uint64_t strobes = r.target.strobe_count();
  r.put(c2_gpio::connect, false);
  r.put(c2_gpio::drive | c2_gpio::data_out, true);
  r.strobe();
  EXPECT_EQ(r.target.strobe_count(), strobes);
  EXPECT_TRUE(r.gpio.read8(0) & c2_gpio::data_in);  // its own output
  EXPECT_EQ(r.gpio.read8(0) & 0x0f, r.latch);
  // One change for connecting, one for disconnecting.
  EXPECT_EQ(r.gpio.connection_changes(), 2u);
}

}  // namespace
}  // namespace host
