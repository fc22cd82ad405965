// The MZ stub header and the PE32 headers of the image: an EFI application
// for i386 with three sections and no imports or base relocations, laid out
// so that image relative addresses equal file offsets.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

struct pe_section {
  const char* name;
  uint32_t address;  // also the file offset
  uint32_t virtual_size;
  uint32_t file_size;
  uint32_t characteristics;
};

struct pe_image {
  uint32_t entry_point;
  uint32_t size_of_image;
  pe_section setup, text, data;
};

inline constexpr uint32_t pe_header_offset = 0x40;
inline constexpr uint32_t pe_headers_end = 0x160;

// Writes bytes 0 to pe_headers_end of the file.
void write_pe_headers(std::vector<uint8_t>& file, const pe_image& image);

}  // namespace tools
