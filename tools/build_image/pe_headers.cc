/*
 * Fills the start of an image with its MZ stub, PE header, optional header and three section
 * headers. A small cursor class appends little-endian fields one after another, so the order of
 * the calls is the layout of the headers. The caller sizes the file beforehand and supplies
 * addresses that serve both as memory and as file positions.
 */
#include "pe_headers.h"

#include <cstring>

namespace tools {

namespace {

// Holds a reference to the file, so the vector must outlive it. Each call returns the writer for
// chaining, and a write past the end throws from at().
class writer {
 public:
  writer(std::vector<uint8_t>& file, uint32_t at) : file_(file), at_(at) {}
  writer& u8(uint8_t v) { file_.at(at_++) = v; return *this; }
  writer& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
  writer& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
  writer& name(const char* text) {
    for (size_t i = 0; i < 8; ++i) u8(i < std::strlen(text) ? static_cast<uint8_t>(text[i]) : 0);
    return *this;
  }
  uint32_t at() const { return at_; }

 private:
  std::vector<uint8_t>& file_;
  uint32_t at_;
};

constexpr uint16_t machine_i386 = 0x14C;
constexpr uint16_t executable_32bit_stripped = 0x306;  // executable, no line numbers, 32-bit, no debug info
constexpr uint16_t pe32_magic = 0x10B;
constexpr uint16_t subsystem_efi_application = 10;
constexpr uint16_t nx_compatible = 0x100;
constexpr uint32_t section_alignment = 0x1000;
constexpr uint32_t file_alignment = 0x200;
constexpr uint32_t directory_count = 6;
// 96 fixed bytes plus 6 directories of 8 give 144. With the 0x40 offset, 4 signature bytes, 20
// header bytes and three 40-byte section headers, the total is 352, which is pe_headers_end.
constexpr uint16_t optional_header_size = 96 + directory_count * 8;

void write_section(writer& w, const pe_section& s) {
  w.name(s.name).u32(s.virtual_size).u32(s.address).u32(s.file_size).u32(s.address);
  w.u32(0).u32(0).u16(0).u16(0);  // no relocations, no line numbers
  w.u32(s.characteristics);
}

}  // namespace

void write_pe_headers(std::vector<uint8_t>& file, const pe_image& image) {
  // The file must already hold pe_headers_end bytes, as memset does not grow it.
  std::memset(file.data(), 0, pe_headers_end);
  writer(file, 0).u8('M').u8('Z');
  writer(file, 0x3C).u32(pe_header_offset);

  writer w(file, pe_header_offset);
  w.u8('P').u8('E').u8(0).u8(0);
  // The 3 is the section count and must match the write_section calls at the end.
  w.u16(machine_i386).u16(3).u32(0).u32(0).u32(1).u16(optional_header_size).u16(executable_32bit_stripped);

  w.u16(pe32_magic).u8(2).u8(20);  // linker version 2.20
  w.u32(image.text.virtual_size).u32(image.data.virtual_size).u32(0);
  w.u32(image.entry_point).u32(image.text.address).u32(0);
  w.u32(0).u32(section_alignment).u32(file_alignment);  // image base 0
  w.u16(0).u16(0).u16(1).u16(0).u16(0).u16(0);          // OS, image 1.0, subsystem versions
  // The first section's address doubles as the size of the headers.
  w.u32(0).u32(image.size_of_image).u32(image.setup.address).u32(0);
  w.u16(subsystem_efi_application).u16(nx_compatible);
  w.u32(0).u32(0).u32(0).u32(0).u32(0).u32(directory_count);
  for (uint32_t i = 0; i < directory_count; ++i) w.u32(0).u32(0);

  write_section(w, image.setup);
  write_section(w, image.text);
  write_section(w, image.data);
}

}  // namespace tools
