#include "image_builder.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

TEST(WorkingSize, CoversTheLargestNeedRoundedToAPage) {
  struct working_case {
    const char* what;
    uint32_t kernel_memory, unpacked, part_memory, payload_offset, payload_length, expected;
  } cases[] = {
      // 0xF7AA74 - 0x55E020 + 0x10FFA + 0x57C000 - 0x94 = 0xFA99BA: under the
      // kernel's own memory.
      {"kernel memory dominates", 0x1005000, 0xF7AA74, 0x57C000, 0x94, 0x55E024, 0x1005000},
      // 0x20000 - 0x1FFC + 0x100A0 + 0x30000 - 0x100 = 0x5DFA4.
      {"decoding dominates", 0x8000, 0x20000, 0x30000, 0x100, 0x2000, 0x5E000},
      {"the part itself dominates", 0x1000, 0x1000, 0x90000, 0x10, 0x80000, 0x90000},
  };
  for (const working_case& c : cases)
    EXPECT_EQ(working_size_for(c.kernel_memory, c.unpacked, c.part_memory, c.payload_offset, c.payload_length),
              c.expected)
        << c.what;
}

}  // namespace
}  // namespace tools
