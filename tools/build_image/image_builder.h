// Lays out the boot image from its linked parts: the real-mode part (boot
// sector headers + 16-bit setup stage), the 32-bit part, the carried kernel
// proper and its payload container. Every header value is computed from
// them; nothing about their sizes is known here in advance.
#pragma once

#include "elf32.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tools {

struct image_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One linked part: its ELF (for symbols) and its flat binary (the bytes).
struct linked_part {
  elf32_file elf;
  std::vector<uint8_t> flat;
};

struct image_inputs {
  linked_part setup;  // linked at its setup-segment offset 0x26C
  linked_part part;   // the 32-bit part, linked at 0
  elf32_file kernel;
  std::vector<uint8_t> payload;  // the container the 32-bit part carries
};

struct kernel_sizes {
  uint32_t physical_start;
  uint32_t memory_size;  // end of the last loadable segment's memory, from the physical start
  uint32_t text_size;    // end of the executable loadable segments, from the physical start
};
kernel_sizes measure_kernel(const elf32_file& kernel);

// The working area a loader must give the image from the output address.
// part_memory_size: in-memory size of the 32-bit part; payload at
// payload_offset in it, payload_length bytes; unpacked_length decoded bytes.
uint32_t working_size_for(uint32_t kernel_memory_size, uint32_t unpacked_length, uint32_t part_memory_size,
                          uint32_t payload_offset, uint32_t payload_length);

std::vector<uint8_t> build_image(const image_inputs& in);

}  // namespace tools
