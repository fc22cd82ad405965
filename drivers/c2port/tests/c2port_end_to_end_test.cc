// A whole flash image written and read back through the attribute files
// alone, on a port of the GPIO hardware driver in front of a target model.
#include <orvik/errno.h>

#include "c2port_rig.h"
#include "models/c2_gpio.h"
#include "models/port_device.h"

namespace c2test {
namespace {

constexpr uint16_t gpio_base = 0x2e0;

std::string image_of(size_t size) {
  std::string image(size, '\0');
  uint32_t x = 12345;
  for (char& byte : image) {
    x = x * 1103515245u + 12345u;
    byte = static_cast<char>(x >> 16);
  }
  return image;
}

TEST_F(C2Port, FlashImageRoundTripThroughTheAttributeFilesOfAGpioPort) {
  c2_target target({0x28, 0x01, 512, 32}, [] { return host::clock_microseconds() * 1000; });
  target.set_interrupt_probe(host::local_irqs_enabled);
  target.keep_records(false);
  std::fill(target.flash().begin(), target.flash().end(), 0x00);
  host::c2_gpio gpio(target);
  host::port_attachment attachment(gpio_base, host::c2_gpio::port_count, gpio);
  ASSERT_TRUE(attachment.attached());
  auto loaded = host::load_module(C2PORT_GPIO_KO, "io=0x2e0 block_size=512 blocks=32");
  ASSERT_TRUE(loaded.ok()) << loaded.message;

  const std::string dir = "class/c2port/c2port0/";
  auto put = [&](const char* attribute, std::string_view text) {
    return host::write_file(dir + attribute, text);
  };
  auto get = [&](const char* attribute) { return host::read_file(dir + attribute).data; };

  EXPECT_EQ(get("name"), "gpio\n");
  EXPECT_EQ(get("flash_size"), "16384\n");
  EXPECT_FALSE(gpio.connected());
  ASSERT_EQ(put("access", "1\n"), 2);
  EXPECT_TRUE(gpio.connected());
  EXPECT_EQ(get("dev_id"), "40\n");
  EXPECT_EQ(get("rev_id"), "1\n");
  ASSERT_EQ(put("flash_access", "1\n"), 2);
  ASSERT_EQ(put("flash_erase", "1\n"), 2);

  const std::string image = image_of(16384);
  for (size_t offset = 0; offset < image.size(); offset += 128)
    ASSERT_EQ(host::write_file(dir + "flash_data", image.substr(offset, 128), offset), 128) << offset;
  std::string back;
  for (size_t offset = 0; offset < image.size(); offset += 128) {
    auto piece = host::read_file(dir + "flash_data", offset, 128);
    ASSERT_EQ(piece.result, 128) << offset;
    back += piece.data;
  }
  EXPECT_TRUE(back == image);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), target.flash().begin(),
                         [](char a, uint8_t b) { return uint8_t(a) == b; }));
  EXPECT_EQ(host::read_file(dir + "flash_data", 16384, 128).result, 0);
  EXPECT_EQ(target.protocol_errors(), 0u);
  EXPECT_EQ(target.contentions(), 0u);

  ASSERT_TRUE(host::unload_module("c2port_gpio").ok());
  EXPECT_EQ(host::list_directory("class/c2port"), std::vector<std::string>{});
}

}  // namespace
}  // namespace c2test
