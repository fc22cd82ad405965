#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/port_device.h"
#include "services_fixture.h"

namespace host::testing {
namespace {

using ::testing::ElementsAre;

// Records every access it sees; reads give offset + 0x40.
class recording_device : public port_device {
 public:
  uint8_t read8(uint16_t offset) override {
    accesses.push_back("r8 " + std::to_string(offset));
    return static_cast<uint8_t>(0x40 + offset);
  }
  void write8(uint16_t offset, uint8_t value) override {
    accesses.push_back("w8 " + std::to_string(offset) + "=" + std::to_string(value));
  }
  std::vector<std::string> accesses;
};

// Decodes 16-bit accesses itself.
class word_device : public recording_device {
 public:
  uint16_t read16(uint16_t offset) override {
    accesses.push_back("r16 " + std::to_string(offset));
    return static_cast<uint16_t>(0x1234 + offset);
  }
  void write16(uint16_t offset, uint16_t value) override {
    accesses.push_back("w16 " + std::to_string(offset) + "=" + std::to_string(value));
  }
};

using port_io_test = services_test;

TEST_F(port_io_test, accesses_reach_the_claiming_model_at_their_offset) {
  recording_device bytes;
  word_device words;
  port_attachment first(0x300, 4, bytes);
  port_attachment second(0x310, 0x10, words);
  ASSERT_TRUE(first.attached());
  ASSERT_TRUE(second.attached());

  EXPECT_EQ(probe<uint8_t(unsigned long)>("probe_inb")(0x302), 0x42);
  probe<void(uint8_t, unsigned long)>("probe_outb")(0x5a, 0x301);
  EXPECT_EQ(probe<uint16_t(unsigned long)>("probe_inw")(0x300), 0x4140);
  probe<void(uint16_t, unsigned long)>("probe_outw")(0xbeef, 0x302);
  EXPECT_THAT(bytes.accesses, ElementsAre("r8 2", "w8 1=90", "r8 0", "r8 1", "w8 2=239", "w8 3=190"));

  uint16_t buffer[3] = {};
  probe<void(unsigned long, void*, unsigned long)>("probe_insw")(0x318, buffer, 3);
  EXPECT_THAT(buffer, ElementsAre(0x123c, 0x123c, 0x123c));
  const uint8_t out[2] = {7, 8};
  probe<void(unsigned long, const void*, unsigned long)>("probe_outsb")(0x31f, out, 2);
  EXPECT_THAT(words.accesses, ElementsAre("r16 8", "r16 8", "r16 8", "w8 15=7", "w8 15=8"));
}

TEST_F(port_io_test, unclaimed_ports_float_high_and_are_counted) {
  const unsigned long before = unclaimed_port_accesses();
  EXPECT_EQ(probe<uint8_t(unsigned long)>("probe_inb")(0x2f8), 0xff);
  EXPECT_EQ(probe<uint16_t(unsigned long)>("probe_inw")(0x2f8), 0xffff);
  probe<void(uint8_t, unsigned long)>("probe_outb")(1, 0x2f8);
  EXPECT_EQ(unclaimed_port_accesses(), before + 3);
}

TEST_F(port_io_test, claims_do_not_overlap_and_end_with_the_guard) {
  recording_device a;
  recording_device b;
  {
    port_attachment claim(0x300, 8, a);
    ASSERT_TRUE(claim.attached());
    EXPECT_FALSE(attach_ports(0x307, 2, b));
    EXPECT_FALSE(attach_ports(0x2ff, 2, b));
    EXPECT_FALSE(attach_ports(0x200, 0, b));
    EXPECT_FALSE(attach_ports(0xfffe, 3, b));
    EXPECT_TRUE(attach_ports(0xfffe, 2, b));
    EXPECT_TRUE(attach_ports(0x308, 1, b));
    detach_ports(b);
  }
  EXPECT_EQ(probe<uint8_t(unsigned long)>("probe_inb")(0x300), 0xff);
  EXPECT_TRUE(a.accesses.empty());
  EXPECT_TRUE(b.accesses.empty());
}

}  // namespace
}  // namespace host::testing
