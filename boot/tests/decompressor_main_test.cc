// decompressor_main with its callees replaced by recording fakes: the order of
// the steps, what each step finds already done, the arguments handed on, the
// three checks and their messages.
#include <boot/acpi_rsdp.h>
#include <boot/console.h>
#include <boot/decompressor.h>
#include <boot/early_console.h>
#include <boot/halt.h>
#include <boot/heap.h>
#include <boot/image_constants.h>
#include <boot/payload.h>
#include <boot/placement.h>
#include <boot/port_io.h>
#include <boot/unpack.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_ports.h"

namespace boot {
namespace {

constexpr u16 com1 = 0x3F8;
// Well under the limit that the last check of decompressor_main sets for the heap, so that tests
// not about this check pass it.
constexpr u32 low_heap = 0x00A00000;  // where the moved image's heap lies in the default scene

// What the fakes saw and what they answer.
struct scene {
  std::vector<std::string> steps;

  // Seen by early_console_setup.
  bool real_port_routines = false;
  // The global block pointer as the first faked step finds it, which shows it was set before that
  // step.
  boot_params* block_at_console = nullptr;
  u8 dirty_marker_at_console = 0;
  u32 rows = 0, columns = 0, memory = 0;
  u16 index_port = 0;

  // choose_output_address.
  u32 input = 0, input_size = 0, output_in = 0, output_size = 0, virtual_in = 0;
  // Heap bounds on entry to choose_output_address, taken before the fake changes heap_start.
  uintptr_t heap_start_seen = 0, heap_end_seen = 0;
  u32 chosen_output = 0, chosen_virtual = 0;
  // When false the fake leaves output and virtual address as they came in, and the two chosen
  // values are ignored.
  bool replace = false;
  uintptr_t heap_at = low_heap;  // stands for where the moved image put boot_heap

  // unpack_kernel.
  u32 unpack_output = 0, unpack_virtual = 0;
  // Kept to show which function decoding errors are reported to; the fake never calls it.
  unpack_error_fn unpack_on_error = nullptr;
  u32 entry_offset = 0x1234;

  u64 rsdp = 0xF5A20;
  // Empty until the faked early_console_setup creates it, because decompressor_main installs the
  // real port routines first.
  std::unique_ptr<testing::fake_ports> ports;
};

// The fakes must keep the signatures of the functions they replace, so this pointer is their only
// way to the running test. SetUp has to set it before decompressor_main runs.
scene* active;

}  // namespace

// This and the next three functions stand outside the unnamed namespace because they need external
// linkage for decompressor_main to call them.
void early_console_setup() {
  active->steps.push_back("early_console_setup");
  // Compared before the listener below is created, since that takes the place of the real
  // routines.
  active->real_port_routines = port_io_ops.read_byte == port_read_byte &&
                               port_io_ops.write_byte == port_write_byte &&
                               port_io_ops.write_word == port_write_word;
  active->block_at_console = current_boot_params;
  active->dirty_marker_at_console = current_boot_params->dirty_marker;
  active->rows = console_rows;
  active->columns = console_columns;
  active->memory = video_memory;
  active->index_port = video_index_port;
  // The real routines would execute port instructions here: listen instead.
  active->ports = std::make_unique<testing::fake_ports>();
  // Turns on serial output from here on, so that the text of a later halt can be read back.
  serial_base = com1;
}

u64 find_rsdp() {
  active->steps.push_back("find_rsdp");
  return active->rsdp;
}

void choose_output_address(u32 input, u32 input_size, u32* output, u32 output_size, u32* virtual_address) {
  active->steps.push_back("choose_output_address");
  active->input = input;
  active->input_size = input_size;
  active->output_in = *output;
  active->output_size = output_size;
  active->virtual_in = *virtual_address;
  active->heap_start_seen = heap_start;
  active->heap_end_seen = heap_end;
  // Done after the old bounds were recorded. The later size check looks at the heap's new place,
  // so this value decides whether it passes.
  heap_start = active->heap_at;
  if (active->replace) {
    *output = active->chosen_output;
    *virtual_address = active->chosen_virtual;
  }
}

u32 unpack_kernel(u32 output, u32 virtual_address, unpack_error_fn on_error) {
  active->steps.push_back("unpack_kernel");
  active->unpack_output = output;
  active->unpack_virtual = virtual_address;
  active->unpack_on_error = on_error;
  return active->entry_offset;
}

namespace {

// Only the address of this array matters: the fakes record it and never read the bytes. The packed
// length set below is far larger than the array.
const u8 payload_bytes[64] = {0xFD, '7', 'z', 'X', 'Z', 0};

class DecompressorMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scene is a member, so each test starts with an empty step list and the default answers.
    active = &scene_;
    std::memset(&block_, 0, sizeof block_);
    // Bit 0x02 is the random placement flag, set here so that a run has something to clear.
    block_.protocol_header.load_flags = 0x83;
    hosted_payload = payload_bytes;
    // The kernel needs more memory than its decoded length, so by default the memory size decides
    // the room asked for.
    image_constants = {.kernel_memory_size = 0x1005000, .kernel_text_size = 0x90F000,
                       .packed_length = 0x55E024, .unpacked_length = 0xF7AA74};
  }
  void TearDown() override {
    // The listener goes first, while the port table it serves is still in place; the table is
    // cleared after it.
    scene_.ports.reset();
    port_io_ops = {};
    serial_base = 0;
    console_rows = console_columns = video_memory = 0;
    video_index_port = 0;
    heap_start = heap_end = heap_next = 0;
    heap_live = 0;
    current_boot_params = nullptr;
    hosted_payload = nullptr;
    image_constants = {};
    active = nullptr;
  }

  // Runs decompressor_main; the halt message, if it halted, goes to *halted_with.
  u32 run(u32 output, std::string* halted_with = nullptr) {
    try {
      return decompressor_main(&block_, output);
    } catch (const halted&) {
      // A halt that the test did not ask about is a failure, reported with its message, rather
      // than an entry address of 0 that might pass unnoticed.
      if (halted_with == nullptr) ADD_FAILURE() << "halted: " << serial();
      else *halted_with = serial();
      return 0;
    }
  }
  // Empty if the run never reached early_console_setup, where recording starts.
  std::string serial() const { return scene_.ports ? scene_.ports->bytes_to(com1) : std::string(); }

  scene scene_;
  boot_params block_;
};

TEST_F(DecompressorMainTest, StepsRunInOrderWithTheirArguments) {
  // The returned entry is the output address plus the offset from unpack_kernel: 0x1000000 +
  // 0x1234.
  EXPECT_EQ(run(0x1000000), 0x1001234u);

  EXPECT_EQ(scene_.steps, (std::vector<std::string>{"early_console_setup", "find_rsdp", "choose_output_address",
                                                     "unpack_kernel"}));
  EXPECT_TRUE(scene_.real_port_routines);
  EXPECT_EQ(scene_.block_at_console, &block_);
  EXPECT_EQ(current_boot_params, &block_);
  EXPECT_EQ(block_.acpi_rsdp_address, 0xF5A20u);

  EXPECT_EQ(scene_.heap_start_seen, reinterpret_cast<uintptr_t>(boot_heap));
  // The heap spans 64 KiB from boot_heap, and both bounds are set before placement is chosen.
  EXPECT_EQ(scene_.heap_end_seen, reinterpret_cast<uintptr_t>(boot_heap) + 0x10000);
  EXPECT_EQ(heap_next, 0u);
  EXPECT_EQ(heap_live, 0);
  EXPECT_EQ(scene_.input, reinterpret_cast<uintptr_t>(payload_bytes));
  EXPECT_EQ(scene_.input_size, 0x55E024u);
  EXPECT_EQ(scene_.output_in, 0x1000000u);
  // Without a decision by choose_output_address, the virtual address starts out equal to the
  // output address.
  EXPECT_EQ(scene_.virtual_in, 0x1000000u);

  EXPECT_EQ(scene_.unpack_output, 0x1000000u);
  EXPECT_EQ(scene_.unpack_virtual, 0x1000000u);
  EXPECT_EQ(scene_.unpack_on_error, &fatal_error);
  // A run without errors prints nothing at this level.
  EXPECT_EQ(serial(), "");
}

TEST_F(DecompressorMainTest, APlacementThatMovesTheOutputIsWhereTheKernelGoes) {
  scene_.replace = true;
  scene_.chosen_output = 0x7000000;
  scene_.chosen_virtual = 0x7000000;
  // With offset 0 the result is the chosen output itself, so a leftover of the address passed in
  // would show.
  scene_.entry_offset = 0;
  EXPECT_EQ(run(0x1000000), 0x7000000u);
  EXPECT_EQ(scene_.unpack_output, 0x7000000u);
  EXPECT_EQ(scene_.unpack_virtual, 0x7000000u);
}

TEST_F(DecompressorMainTest, TheNeededSizeIsTheLargerOfDecodedLengthAndKernelMemory) {
  struct sizes {
    u32 unpacked, kernel_memory, needed;
  };
  // The first row fails if only the decoded length is used, the second if only the kernel memory
  // is, and the third covers equal sizes.
  for (const sizes& s : {sizes{0xF7AA74, 0x1005000, 0x1005000}, sizes{0x2000000, 0x1005000, 0x2000000},
                         sizes{0x31000, 0x31000, 0x31000}}) {
    image_constants.unpacked_length = s.unpacked;
    image_constants.kernel_memory_size = s.kernel_memory;
    scene_.steps.clear();
    run(0x1000000);
    EXPECT_EQ(scene_.output_size, s.needed) << std::hex << s.unpacked << " " << s.kernel_memory;
  }
}

TEST_F(DecompressorMainTest, RandomPlacementFlagIsClearedAndOtherLoadFlagsStay) {
  // The flag has to go whether or not the block is wiped first: 0x83 without 0x02 is 0x81.
  for (u8 dirty : {u8{0}, u8{0xFF}}) {
    block_.dirty_marker = dirty;
    block_.protocol_header.load_flags = 0x83;
    run(0x1000000);
    EXPECT_EQ(block_.protocol_header.load_flags, 0x81) << int{dirty};
  }
}

TEST_F(DecompressorMainTest, ADirtyBlockIsWipedBeforeAnythingReadsIt) {
  // One pattern everywhere lets each field tell whether it was wiped, now 0, or kept, still 0x5A.
  std::memset(&block_, 0x5A, sizeof block_);
  block_.dirty_marker = 0xFF;
  block_.screen_info.text_rows = 0;  // no screen: its memory is not mapped here
  run(0x1000000);
  // The marker is already 0 in the first faked step, so the wipe comes before the console setup.
  EXPECT_EQ(scene_.dirty_marker_at_console, 0);
  EXPECT_EQ(block_.keyboard_flags, 0);
  EXPECT_EQ(block_.edid_info.bytes[0], 0);
  // The protocol header and the memory map survive the wipe, since the loader's answers in them
  // are still needed.
  EXPECT_EQ(block_.protocol_header.header_magic, 0x5A5A5A5Au);
  EXPECT_EQ(block_.e820_table[127].type, 0x5A5A5A5Au);
  // Cleared by the wipe, then filled in again.
  EXPECT_EQ(block_.acpi_rsdp_address, 0xF5A20u);
}

TEST_F(DecompressorMainTest, ACleanBlockIsNotWiped) {
  // With the marker at 0 the loader vouches for these fields, so even odd values in them must
  // stay.
  block_.keyboard_flags = 0x5A;
  block_.edid_info.bytes[0] = 0x5A;
  block_.unused_1f0 = 0x5A;
  run(0x1000000);
  EXPECT_EQ(block_.keyboard_flags, 0x5A);
  EXPECT_EQ(block_.edid_info.bytes[0], 0x5A);
  EXPECT_EQ(block_.unused_1f0, 0x5A);
}

TEST_F(DecompressorMainTest, TheTextConsoleFollowsTheVideoModeAndSize) {
  struct mode {
    u8 video_mode_now, rows, columns;
    u32 memory;
    u16 index_port;
  };
  // Only mode 7 selects the monochrome memory and port. 0x87 does not, so the mode is compared
  // whole, without masking its top bit. Zero rows or columns are passed on as they are.
  for (const mode& m : {mode{7, 25, 80, 0xB0000, 0x3B4}, mode{3, 50, 132, 0xB8000, 0x3D4},
                        mode{0, 0, 80, 0xB8000, 0x3D4}, mode{0x87, 25, 0, 0xB8000, 0x3D4}}) {
    block_.screen_info.video_mode_now = m.video_mode_now;
    block_.screen_info.text_rows = m.rows;
    block_.screen_info.text_cols = m.columns;
    run(0x1000000);
    EXPECT_EQ(scene_.memory, m.memory) << int{m.video_mode_now};
    EXPECT_EQ(scene_.index_port, m.index_port) << int{m.video_mode_now};
    EXPECT_EQ(scene_.rows, m.rows);
    EXPECT_EQ(scene_.columns, m.columns);
  }
}

TEST_F(DecompressorMainTest, ChecksHaltInOrderWithTheirMessages) {
  struct check {
    u32 output, virtual_address;
    uintptr_t heap;
    const char* message;  // nullptr: passes
  };
  // Output must be a multiple of 0x2000: 0x1002000 passes and 0x1001000 does not. The third and
  // fourth rows break several rules at once, so their message shows which check comes first. The
  // last two rows mark the heap limit, where 0x37FFFFFF is the highest accepted start.
  const check checks[] = {
      {0x1002000, 0x1002000, low_heap, nullptr},
      {0x1001000, 0x1000000, low_heap, "Destination physical address inappropriately aligned"},
      {0x1000001, 0x1000001, 0x38000000, "Destination physical address inappropriately aligned"},
      {0x1000000, 0x1000800, 0x38000000, "Destination virtual address inappropriately aligned"},
      {0x1000000, 0, 0x37FFFFFF, nullptr},
      {0x1000000, 0, 0x38000000, "Destination address too large"},
  };
  for (const check& c : checks) {
    scene_.steps.clear();
    scene_.replace = true;
    scene_.chosen_output = c.output;
    scene_.chosen_virtual = c.virtual_address;
    scene_.heap_at = c.heap;
    std::string halted_with;
    const u32 entry = run(0x1000000, &halted_with);
    if (c.message == nullptr) {
      EXPECT_EQ(halted_with, "") << std::hex << c.output;
      EXPECT_EQ(entry, c.output + scene_.entry_offset);
      // A passing run gets to unpacking; a failing one must stop after placement, before anything
      // is written to the bad address.
      EXPECT_EQ(scene_.steps.back(), "unpack_kernel");
    } else {
      EXPECT_EQ(halted_with, std::string("\r\n\r\n") + c.message + "\r\n\r\n -- System halted") << std::hex << c.output;
      EXPECT_EQ(scene_.steps.back(), "choose_output_address") << c.message;
    }
    scene_.ports.reset();
  }
}

}  // namespace
}  // namespace boot
