/*
 * Runs the image builder on the parts that the build itself linked. One test expects the same
 * bytes as the finished image; the other damages one input at a time and expects a refusal that
 * names the right cause.
 */
#include "image_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace tools {
namespace {

// A missing file is recorded as a failure but does not stop the test; the result is then empty.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

// The parts the build linked for build/bootimage.
image_inputs built_inputs() {
  return image_inputs{
      .setup = {elf32_file::read(SETUP_ELF), read_file(SETUP_BIN)},
      .part = {elf32_file::read(PART_ELF), read_file(PART_BIN)},
      .kernel = elf32_file::read(KERNEL_ELF),
      .payload = read_file(PAYLOAD),
  };
}

TEST(BuildImage, IsDeterministicAndMakesTheBuiltImage) {
  EXPECT_EQ(build_image(built_inputs()), read_file(BOOTIMAGE));
}

TEST(BuildImage, RefusesPartsThatDisagree) {
  struct damage {
    const char* what;
    std::function<void(image_inputs&)> apply;
    const char* message_part;
  } cases[] = {
      {"payload differs from the one linked in", [](image_inputs& in) { in.payload[100] ^= 1; },
       "differs from the payload container"},
      {"setup_signature damaged",
       [](image_inputs& in) { in.setup.flat[in.setup.elf.symbol_value("setup_signature") - 0x26C] ^= 1; },
       "setup_signature"},
      {"32-bit part cut before image_crc", [](image_inputs& in) { in.part.flat.resize(in.part.flat.size() - 0x200); },
       "image_crc"},
      {"kernel linked at another physical address",
       [](image_inputs& in) {
         std::vector<uint8_t> bytes = in.kernel.bytes();
         // 0x1C is where the ELF header stores the program header table's offset; p_paddr lies 12
         // bytes into an entry.
         const size_t first_paddr = in.kernel.u32_at(0x1C) + 12;  // first program header's p_paddr
         // Flips bit 25 of the little-endian address, so 0x1000000 would become 0x3000000.
         bytes[first_paddr + 3] ^= 0x02;
         // Segments are parsed on construction, so the changed bytes need a new object.
         in.kernel = elf32_file(bytes);
       },
       "starts at physical"},
  };
  for (const damage& c : cases) {
    // Loaded afresh for each case, so that no damage carries over to the next.
    image_inputs in = built_inputs();
    c.apply(in);
    try {
      build_image(in);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const image_error& e) {
      // Checking the text shows that the intended check refused the input, not an earlier one.
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace tools
