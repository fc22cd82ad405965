// The relocation_list of a kernel proper: the link-time virtual addresses of
// every 32-bit word that holds an absolute address of the image and must move
// with it. Read from an i386 executable linked with its relocations kept
// (ld --emit-relocs).
#pragma once

#include "elf32.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tools {

struct relocation_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Ascending, without repeats. Raises relocation_error, naming the type and the
// place, for any relocation whose effect a list of moved words cannot express.
std::vector<uint32_t> relocation_targets(const elf32_file& kernel);

// The list as the decoded payload carries it: a 0 word, then the entries.
std::vector<uint8_t> relocation_list_bytes(const std::vector<uint32_t>& targets);

}  // namespace tools
