/*
 * Checks how setup_stack_top picks the stack pointer: each case writes the boot header fields into
 * setup_model and compares the result with a worked value, which must also be a multiple of 4.
 */
#include <boot/setup/entry.h>

#include "stage_fixture.h"

namespace boot::testing {
namespace {

using StackTopTest = StageTest;

// With the loader's stack in the same segment, SP is cut to a multiple of 4, and a result of 0
// becomes 0xFFFC. Otherwise 0x400 is added to heap_end, or to memory_end when bit 0x80 of
// load_flags is clear: 0x8E00 gives 0x9200, while 0xFC00 carries out of 16 bits and gives 0xFFFC.
TEST_F(StackTopTest, LoaderStackOrOneKibAboveTheHeap) {
  struct {
    const char* name;
    bool same_segment;
    u16 sp;
    u8 load_flags;
    u16 heap_end;
    u16 memory_end;
    u16 top;
  } cases[] = {
      {"loader's stack in the segment", true, 0xFFF0, 0x81, 0xFE00, 0x5800, 0xFFF0},
      {"its SP cut to a dword", true, 0x8FFE, 0x81, 0x8E00, 0x5800, 0x8FFC},
      {"SP 0 is the segment's end", true, 0x0000, 0x81, 0xFE00, 0x5800, 0xFFFC},
      {"SP below 4 is the segment's end", true, 0x0003, 0x01, 0x0000, 0x5800, 0xFFFC},
      {"foreign stack: above the loader's heap end", false, 0x1234, 0x81, 0x8E00, 0x5800, 0x9200},
      {"foreign stack: the sum carries", false, 0x1234, 0x81, 0xFC00, 0x5800, 0xFFFC},
      {"foreign stack: just below the carry", false, 0x1234, 0x81, 0xFBFF, 0x5800, 0xFFFC},
      {"foreign stack: heap end cut to a dword", false, 0x1234, 0x81, 0x8E03, 0x5800, 0x9200},
      {"foreign stack, no heap flag: above E", false, 0x1234, 0x01, 0x8E00, 0x5800, 0x5C00},
      {"foreign stack, no heap flag: E cut to a dword", false, 0x1234, 0x00, 0x8E00, 0x5803, 0x5C00},
  };
  for (const auto& c : cases) {
    SetUp();
    setup_model.memory_end = c.memory_end;
    setup_model.memory[0x211] = c.load_flags;
    setup_model.memory[0x224] = static_cast<u8>(c.heap_end);
    setup_model.memory[0x225] = static_cast<u8>(c.heap_end >> 8);
    EXPECT_EQ(setup_stack_top(c.same_segment, c.sp), c.top) << c.name;
    EXPECT_EQ(setup_stack_top(c.same_segment, c.sp) & 3, 0) << c.name;
  }
}

}  // namespace
}  // namespace boot::testing
