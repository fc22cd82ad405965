// A legacy-road machine for choose_output_address: a block with an e820
// table, a command line, the boot heap, a processor with a time-stamp counter
// (its value is the draw's randomness) and a serial port that records the
// warnings.
#pragma once

#include <boot/boot_params.h>
#include <boot/console.h>
#include <boot/cpu.h>
#include <boot/heap.h>
#include <boot/instruction.h>
#include <boot/phys.h>
#include <boot/placement.h>
#include <boot/setup_data.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_ports.h"

namespace boot::testing {

inline constexpr u32 MiB = 1 << 20;
inline constexpr u32 kernel_size = 0x1005000;

inline u32 host_address(const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); }

// A warning as it goes out on the serial port.
inline std::string framed(const std::string& text) { return "\r\n\r\n" + text + "\r\n\r\n"; }

inline void reset_placement() {
  for (mem_range& r : avoid_list) r = {};
  memory_limit = 0;
  memmap_region_count = 0;
  memmap_overflow = false;
  for (slot_area& a : slot_areas) a = {};
  slot_area_count = 0;
  slot_total = 0;
}

class PlacementTest : public ::testing::Test {
 public:
  void SetUp() override {
    reset_placement();
    use_block(&own_block);
    heap_start = host_address(boot_heap);
    heap_end = heap_start + boot_heap_size;
    heap_next = 0;
    heap_live = 0;
    cpu = {};
    instruction::model = {};
    instruction::model.leaves = {{0, 0, {1, 0, 0, 0}}, {1, 0, {0x600, 0, 0, 1u << 4}}};
    serial_base = 0x3F8;
  }
  void TearDown() override {
    for (u32 base : windows) phys_unmap(base);
    windows.clear();
    nodes.clear();
    serial_base = 0;
    current_boot_params = nullptr;
    heap_start = heap_end = heap_next = 0;
  }

  // working_size 0 and run()'s payload at the output address make the
  // image's own range empty, so that it hides no slot unless a test asks.
  void use_block(boot_params* b) {
    *b = {};
    block = b;
    current_boot_params = b;
  }
  void randomness(u64 value) { instruction::model.tsc = value; }

  // The command line in host memory, or at a physical address of our choice.
  void cmdline(const std::string& text, u32 physical = 0) {
    line = std::make_unique<std::vector<char>>(text.begin(), text.end());
    line->push_back(0);
    if (physical != 0) map(physical, static_cast<u32>(line->size()), line->data());
    block->protocol_header.command_line_address = physical ? physical : host_address(line->data());
  }
  void e820(u64 address, u64 size, u32 type = e820_usable) {
    block->e820_table[block->e820_count++] = {address, size, type};
  }
  void map(u32 physical, u32 size, void* buffer) {
    phys_map(physical, size, buffer);
    windows.push_back(physical);
  }

  // A setup_data node at a physical address, mapped with `beyond` bytes after
  // it that are not its own; links are set by link().
  struct node {
    u32 physical;
    std::vector<u8> bytes;
  };
  node& add_node(u32 physical, u32 len, u32 type = 0, u32 beyond = 0) {
    nodes.push_back(std::make_unique<node>(node{physical, std::vector<u8>(16 + len + beyond, 0)}));
    node& n = *nodes.back();
    std::memcpy(&n.bytes[8], &type, 4);
    std::memcpy(&n.bytes[12], &len, 4);
    map(physical, static_cast<u32>(n.bytes.size()), n.bytes.data());
    return n;
  }
  // The inner record of an indirect node, written after the node's header
  // whether or not its len holds it.
  void indirect(node& n, u32 inner_type, u64 address, u64 size) {
    ASSERT_GE(n.bytes.size(), 16u + sizeof(setup_indirect));
    std::memcpy(&n.bytes[16], &inner_type, 4);
    std::memcpy(&n.bytes[24], &size, 8);
    std::memcpy(&n.bytes[32], &address, 8);
  }
  void link(node& from, u64 next) { std::memcpy(&from.bytes[0], &next, 8); }
  void head(u64 first) { block->protocol_header.setup_data_head = first; }

  struct placement {
    u32 output;
    u32 virtual_address;
  };
  placement run(u32 output = 16 * MiB, u32 size = kernel_size) {
    placement p{output, 16 * MiB};
    choose_output_address(output, 0x500000, &p.output, size, &p.virtual_address);
    return p;
  }

  std::string warnings() const { return ports.bytes_to(0x3F8); }

  fake_ports ports;
  boot_params own_block{};
  boot_params* block = nullptr;
  std::unique_ptr<std::vector<char>> line;
  std::vector<std::unique_ptr<node>> nodes;
  std::vector<u32> windows;
};

}  // namespace boot::testing
