#include "image_builder.h"

#include "crc32.h"
#include "pe_headers.h"

#include <boot/header_extension.h>
#include <boot/image_constants.h>
#include <boot/protocol_header.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace tools {

namespace {

constexpr uint32_t sector = 512;
constexpr uint32_t page = 0x1000;
constexpr uint32_t setup_link_offset = 0x26C;
constexpr uint32_t setup_signature_value = 0x5A5AAA55;
constexpr uint32_t kernel_physical_start = 0x1000000;

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

uint32_t round_up(uint32_t value, uint32_t unit) { return (value + unit - 1) / unit * unit; }

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
  if (at + 4 > bytes.size()) throw image_error("read beyond the end of a part at " + hex(static_cast<uint32_t>(at)));
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t symbol(const linked_part& p, const char* name, const char* part_name) {
  try {
    return p.elf.symbol_value(name);
  } catch (const elf_error&) {
    throw image_error(std::string(part_name) + " defines no symbol " + name);
  }
}

}  // namespace

kernel_sizes measure_kernel(const elf32_file& kernel) {
  kernel_sizes k{0xFFFFFFFF, 0, 0};
  for (const elf_segment& s : kernel.segments())
    if (s.type == elf::segment_load) k.physical_start = std::min(k.physical_start, s.paddr);
  if (k.physical_start == 0xFFFFFFFF) throw image_error("the kernel proper has no loadable segment");
  // The image's code places and relocates the kernel counting from this
  // address; a kernel linked elsewhere cannot be carried.
  if (k.physical_start != kernel_physical_start)
    throw image_error("the kernel proper starts at physical " + hex(k.physical_start) + ", not " +
                      hex(kernel_physical_start));
  for (const elf_segment& s : kernel.segments()) {
    if (s.type != elf::segment_load) continue;
    const uint32_t end = s.paddr + s.memsz - k.physical_start;
    k.memory_size = std::max(k.memory_size, end);
    if (s.flags & elf::segment_flag_exec) k.text_size = std::max(k.text_size, end);
  }
  return k;
}

// The 32-bit entry moves the 32-bit part so that it ends at output +
// working_size; the decoder then writes unpacked_length bytes upward from the
// output address while it reads the payload from the moved copy. The output
// must never overtake input not yet read. Between reading and writing, the
// output's lead grows by what the compression saved, so it is largest at the
// end, less what the data still to come costs more than it yields: at most one
// LZMA2 chunk (64 KiB of compressed data), the chunk and block headers (under
// 16 bytes for each 4 KiB decoded) and the index, padding, check and footer
// (under 128 bytes). With W the working size and M the part's in-memory size,
// the payload starts at output + W - M + payload_offset, so
//   W - M + payload_offset >= unpacked - (payload_length - 4) + margin.
// That also keeps the decoded data below the code after the payload. W must
// also hold the kernel proper's memory and the part itself, and is rounded to
// a page so that the moved part stays page aligned.
uint32_t working_size_for(uint32_t kernel_memory_size, uint32_t unpacked_length, uint32_t part_memory_size,
                          uint32_t payload_offset, uint32_t payload_length) {
  const int64_t margin = (int64_t{unpacked_length} >> 12) + 65536 + 128;
  const int64_t decode_need = int64_t{unpacked_length} - (int64_t{payload_length} - 4) + margin +
                              int64_t{part_memory_size} - int64_t{payload_offset};
  const int64_t need = std::max({int64_t{kernel_memory_size}, decode_need, int64_t{part_memory_size}});
  if (need > 0xFFFFF000) throw image_error("the working area would not fit in 32 bits");
  return round_up(static_cast<uint32_t>(need), page);
}

std::vector<uint8_t> build_image(const image_inputs& in) {
  // Real-mode part: boot sector, then the setup stage from 0x26C on, padded to
  // whole sectors and further so that the 32-bit part starts on a page: its
  // PE section's address is its file offset.
  const uint32_t setup_entry = symbol(in.setup, "setup_entry", "the setup stage");
  const uint32_t signature_at = symbol(in.setup, "setup_signature", "the setup stage");
  const uint32_t version_at = symbol(in.setup, "kernel_version_text", "the setup stage");
  const uint32_t heap_stack_end = symbol(in.setup, "setup_heap_stack_end", "the setup stage");
  if (le32(in.setup.flat, signature_at - setup_link_offset) != setup_signature_value)
    throw image_error("setup_signature does not hold " + hex(setup_signature_value));
  const uint32_t real_mode_size = round_up(setup_link_offset + static_cast<uint32_t>(in.setup.flat.size()), page);
  const uint32_t setup_sectors = real_mode_size / sector - 1;
  if (setup_sectors > 0xFF) throw image_error("the setup stage needs more than 255 sectors");
  const int32_t jump = static_cast<int32_t>(setup_entry) - 0x202;
  if (jump < -128 || jump > 127) throw image_error("setup_entry is out of reach of entry_jump");

  // 32-bit part.
  const char* part_name = "the 32-bit part";
  const uint32_t part_file_size = static_cast<uint32_t>(in.part.flat.size());
  const uint32_t payload_offset = symbol(in.part, "payload", part_name);
  const uint32_t payload_length = symbol(in.part, "payload_end", part_name) - payload_offset;
  const uint32_t data_offset = symbol(in.part, "image_data_offset", part_name);
  const uint32_t memory_end = symbol(in.part, "image_memory_end", part_name);
  const uint32_t crc_at = symbol(in.part, "image_crc", part_name);
  const uint32_t constants_at = symbol(in.part, "image_constants_offset", part_name);
  const uint32_t extension_at = symbol(in.part, "header_extension_offset", part_name);
  const uint32_t handover = symbol(in.part, "handover_entry", part_name);
  const uint32_t pe_entry = symbol(in.part, "pe_image_entry", part_name);
  if (crc_at + 4 != part_file_size) throw image_error("image_crc is not the last word of the 32-bit part");
  if (data_offset % page || memory_end % page || part_file_size % sector)
    throw image_error("the 32-bit part's data or memory end is not aligned for its PE sections");
  if (le32(in.part.flat, extension_at) != boot::header_extension_magic)
    throw image_error("header_extension_offset does not point at the header extension");
  for (const elf_section& s : in.part.elf.sections())
    if (s.type == elf::section_rel && (s.flags & elf::flag_alloc) && s.size != 0)
      throw image_error("the 32-bit part carries dynamic relocations in " + s.name + ": it must run anywhere");

  // Payload container: the bytes linked in must be the container given, and
  // its trailer names the decoded length.
  if (payload_length != in.payload.size() ||
      !std::equal(in.payload.begin(), in.payload.end(), in.part.flat.begin() + payload_offset))
    throw image_error("the payload linked into the 32-bit part differs from the payload container given");
  if (payload_length < 4) throw image_error("the payload container is too short");
  const uint32_t unpacked_length = le32(in.payload, payload_length - 4);

  const kernel_sizes kernel = measure_kernel(in.kernel);
  const uint32_t working_size =
      working_size_for(kernel.memory_size, unpacked_length, memory_end, payload_offset, payload_length);

  std::vector<uint8_t> file(real_mode_size + part_file_size, 0);
  std::copy(in.setup.flat.begin(), in.setup.flat.end(), file.begin() + setup_link_offset);
  std::copy(in.part.flat.begin(), in.part.flat.end(), file.begin() + real_mode_size);

  write_pe_headers(file, pe_image{
                             .entry_point = real_mode_size + pe_entry,
                             .size_of_image = real_mode_size + memory_end,
                             .setup = {".setup", page, real_mode_size - page, real_mode_size - page, 0x42000040},
                             .text = {".text", real_mode_size, data_offset, data_offset, 0x60000020},
                             .data = {".data", real_mode_size + data_offset, memory_end - data_offset,
                                      part_file_size - data_offset, 0xC0000040},
                         });
  // Up to the header, 0xFF: this sector copied into a block unchanged leaves
  // dirty_marker (0x1EF) set, so the decompressor wipes that block.
  std::fill(file.begin() + pe_headers_end, file.begin() + boot::protocol_header_offset, 0xFF);

  boot::protocol_header h{};
  h.setup_sector_count = static_cast<uint8_t>(setup_sectors);
  h.root_readonly = 1;
  h.protected_paragraphs = part_file_size / 16;
  h.video_mode = 0xFFFF;
  h.boot_signature = boot::boot_sector_signature;
  h.entry_jump[0] = 0xEB;
  h.entry_jump[1] = static_cast<uint8_t>(jump);
  h.header_magic = boot::protocol_header_magic;
  h.protocol_version = boot::protocol_version_2_15;
  h.legacy_load_segment = 0x1000;
  h.version_string_offset = static_cast<uint16_t>(version_at - 0x200);
  h.load_flags = boot::load_flag_loaded_high;
  h.legacy_move_size = 0x8000;
  h.entry32_address = 0x100000;
  h.heap_end_offset = static_cast<uint16_t>(heap_stack_end - 0x200);
  h.initrd_max_address = 0x7FFFFFFF;
  h.load_alignment = 0x1000000;
  h.relocatable = 1;
  h.min_alignment_log2 = 13;
  h.extended_load_flags = boot::extended_load_flag_efi_handover_32;
  h.command_line_max = 0x7FF;
  h.payload_offset = payload_offset;
  h.payload_length = payload_length;
  h.preferred_load_address = kernel.physical_start;
  h.working_size = working_size;
  h.efi_handover_offset = handover;
  h.header_extension_offset = extension_at;
  std::memcpy(file.data() + boot::protocol_header_offset, &h, sizeof h);

  const boot::image_constants_record constants{kernel.memory_size, kernel.text_size, payload_length,
                                               unpacked_length};
  std::memcpy(file.data() + real_mode_size + constants_at, &constants, sizeof constants);

  put32(file, file.size() - 4, ~crc32(file.data(), file.size() - 4));
  return file;
}

}  // namespace tools
