#include <boot/console.h>
#include <boot/elf.h>
#include <boot/heap.h>
#include <boot/image_constants.h>
#include <boot/kernel_link.h>
#include <boot/payload.h>
#include <boot/string.h>
#include <boot/unaligned.h>
#include <boot/unpack.h>
#include <boot/xz.h>

namespace boot {

namespace {

constexpr const char* out_of_memory = "XZ decompressor ran out of memory";

// nullptr for the end of the stream.
const char* decode_failure(xz::result result) {
  switch (result) {
    case xz::stream_end:
      return nullptr;
    case xz::mem_error:
      return out_of_memory;
    case xz::format_error:
      return "Input is not in the XZ format (wrong magic bytes)";
    case xz::options_error:
      return "Input was encoded with settings that are not supported by this XZ decoder";
    case xz::data_error:
    case xz::buf_error:
      return "XZ-compressed data is corrupt";
    default:
      return "Bug in the XZ decompressor";
  }
}

// The output buffer is the decoder's dictionary: no bound, no second copy.
bool decode_payload(u8* output, unpack_error_fn on_error) {
  xz::crc32_init();
  xz::decoder* decoder = xz::decoder_create();
  if (decoder == nullptr) {
    on_error(out_of_memory);
    return false;
  }
  xz::buffers buffers{payload_start(), 0, image_constants.packed_length, output, 0, SIZE_MAX};
  xz::result result = xz::decode(decoder, &buffers);
  xz::decoder_destroy(decoder);
  if (const char* message = decode_failure(result)) {
    on_error(message);
    return false;
  }
  return true;
}

// The headers are copied aside first: the first segment moves onto the
// output address and overwrites the decoded ELF header.
void place_segments(u8* output, const elf32_header& header) {
  u32 table_size = u32{header.phnum} * sizeof(elf32_program_header);
  auto* phdrs = static_cast<elf32_program_header*>(heap_alloc(static_cast<s32>(table_size)));
  if (phdrs == nullptr) fatal_error("Failed to allocate space for phdrs");
  memmove(phdrs, output + header.phoff, table_size);

  for (u32 i = 0; i < header.phnum; ++i) {
    const elf32_program_header& segment = phdrs[i];
    if (segment.type != elf_segment_loadable) continue;
    memmove(output + (segment.paddr - kernel_physical_start), output + segment.offset, segment.filesz);
  }
  heap_free(phdrs);
}

// From the last entry down to the list's leading 0 word. Entries are
// link-time virtual addresses of words that hold absolute addresses.
void apply_relocations(u8* output, u32 delta) {
  for (const u8* entry = output + image_constants.unpacked_length - 4;; entry -= 4) {
    u32 address = load_u32(entry);
    if (address == 0) return;
    u32 offset = address - kernel_virtual_start;
    if (offset > kernel_relocation_limit) fatal_error("32-bit relocation outside of kernel!\n");
    store_u32(output + offset, load_u32(output + offset) + delta);
  }
}

}  // namespace

u32 unpack_kernel(u32 output, u32, unpack_error_fn on_error) {
  if (heap_start == 0) {
    heap_start = reinterpret_cast<uintptr_t>(boot_heap);
    heap_end = heap_start + boot_heap_size;
  }

  u8* out = reinterpret_cast<u8*>(uintptr_t{output});
  if (!decode_payload(out, on_error)) return unpack_failed;

  elf32_header header;
  memmove(&header, out, sizeof header);
  if (header.magic != elf_magic) fatal_error("Kernel is not a valid ELF file");
  place_segments(out, header);

  u32 entry_offset = header.entry - kernel_physical_start;
  u32 delta = output - kernel_physical_start;
  if (delta != 0) apply_relocations(out, delta);
  return entry_offset;
}

}  // namespace boot
