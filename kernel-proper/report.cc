// kernel_main: reports on COM1, one "KP key=value" line per fact, how it was
// entered and what reached it, then ends QEMU through isa-debug-exit.
#include "entry_state.h"
#include "firmware_tables.h"
#include "report_line.h"
#include "serial.h"
#include "x86.h"

#include <boot/setup_data.h>

namespace kernel_proper {

namespace {

constexpr uint16_t debug_exit_port = 0xF4;
// The device ends QEMU with status 2 * value + 1, so neither outcome can be mistaken for status 0.
constexpr uint8_t exit_pass = 0x10;  // QEMU exits with 33
constexpr uint8_t exit_fail = 0x11;  // QEMU exits with 35
constexpr uint32_t max_setup_data_nodes = 64;
// line prints a series index with exactly three digits, so indexes up to 998 stay unambiguous.
constexpr uint32_t max_efi_map_descriptors = 999;
// report_efi_memory_map reads words 0 to 9 of a descriptor, which is 40 bytes.
constexpr uint32_t efi_descriptor_min_size = 40;

void report_hex(const char* key, uint64_t value) { line(key).hex(value); }

void report_registers() {
  report_hex("esi", kp_entry_esi);
  report_hex("ebx", kp_entry_ebx);
  report_hex("eflags", kp_entry_eflags);
  report_hex("cr0", kp_entry_cr0);
  report_hex("cs", kp_entry_cs);
  report_hex("ds", kp_entry_ds);
  report_hex("es", kp_entry_es);
  report_hex("fs", kp_entry_fs);
  report_hex("gs", kp_entry_gs);
  report_hex("ss", kp_entry_ss);
}

// Prints where the image runs against where it was linked, and returns whether the relocated words
// match the addresses found at run time. An image linked at 0x1000000 and placed at 0x2000000 has
// a delta of 0x1000000. The subtraction wraps modulo 2^32 if the image lies below its link
// address.
bool report_placement() {
  const uint32_t linked = reinterpret_cast<uint32_t>(kp_linked_entry);
  report_hex("entry", kp_entry_address);
  report_hex("linked_entry", linked);
  report_hex("delta", kp_entry_address - linked);
  report_hex("physical_here", kp_physical_here);
  report_hex("physical_linked", kp_physical_linked);
  report_hex("virtual_here", kp_virtual_here);
  report_hex("virtual_linked", kp_virtual_linked);
  // One pair was taken before paging and the other after the jump to virtual addresses, so both
  // kinds of relocated word are tested.
  const bool relocated = kp_physical_here == kp_physical_linked && kp_virtual_here == kp_virtual_linked;
  line("relocations").text(relocated ? "ok" : "bad");
  return relocated;
}

void report_header(const boot::protocol_header& h) {
  report_hex("header_magic", h.header_magic);
  report_hex("protocol_version", h.protocol_version);
  report_hex("loader_type", h.loader_type);
  report_hex("load_flags", h.load_flags);
  report_hex("root_readonly", h.root_readonly);
  report_hex("video_mode", h.video_mode);
  report_hex("entry32_address", h.entry32_address);
  report_hex("command_line_address", h.command_line_address);
  report_hex("initrd_address", h.initrd_address);
  report_hex("initrd_size", h.initrd_size);
  report_hex("initrd_max_address", h.initrd_max_address);
  report_hex("load_alignment", h.load_alignment);
  report_hex("working_size", h.working_size);
  report_hex("setup_data_head", h.setup_data_head);
}

void report_block(const boot::boot_params& bp) {
  report_hex("initrd_address_high", bp.initrd_address_high);
  report_hex("initrd_size_high", bp.initrd_size_high);
  report_hex("command_line_address_high", bp.command_line_address_high);
  report_hex("acpi_rsdp_address", bp.acpi_rsdp_address);
  report_hex("alt_memory_kb", bp.alt_memory_kb);
  report_hex("scratch", bp.scratch);
  report_hex("secure_boot_state", bp.secure_boot_state);
  report_hex("dirty_marker", bp.dirty_marker);

  const boot::screen_info& s = bp.screen_info;
  report_hex("screen.cursor_col", s.cursor_col);
  report_hex("screen.cursor_row", s.cursor_row);
  report_hex("screen.ext_memory_kb", s.ext_memory_kb);
  report_hex("screen.video_mode_now", s.video_mode_now);
  report_hex("screen.text_cols", s.text_cols);
  report_hex("screen.text_rows", s.text_rows);
  report_hex("screen.display_type", s.display_type);
  // The cast comes before the shift because shifting a 32-bit value by 32 is undefined.
  report_hex("screen.fb_base", s.fb_base | static_cast<uint64_t>(s.fb_base_high) << 32);
  report_hex("screen.fb_size", s.fb_size);
  report_hex("screen.fb_width", s.fb_width);
  report_hex("screen.fb_height", s.fb_height);
  report_hex("screen.fb_depth", s.fb_depth);
  report_hex("screen.fb_line_length", s.fb_line_length);
  line("screen.colours").dec(s.red_size).comma().dec(s.red_pos).comma().dec(s.green_size).comma().dec(s.green_pos)
      .comma().dec(s.blue_size).comma().dec(s.blue_pos).comma().dec(s.rsvd_size).comma().dec(s.rsvd_pos);
  report_hex("screen.fb_pages", s.fb_pages);
  report_hex("screen.fb_capabilities", s.fb_capabilities);

  const boot::efi_handoff& e = bp.efi_handoff;
  {
    // The braces end this object's life, and so send its line, before the next report starts.
    line signature("efi.loader_signature");
    // The lowest byte goes first, which is the order in memory. Unprintable bytes show as '?', so
    // a missing signature cannot garble the output.
    for (int i = 0; i < 4; ++i) signature.printable(static_cast<char>(e.loader_signature >> (8 * i)));
  }
  report_hex("efi.system_table", e.system_table | static_cast<uint64_t>(e.system_table_high) << 32);
  report_hex("efi.memory_map", e.memory_map | static_cast<uint64_t>(e.memory_map_high) << 32);
  report_hex("efi.memory_map_size", e.memory_map_size);
  report_hex("efi.descriptor_size", e.descriptor_size);
  report_hex("efi.descriptor_version", e.descriptor_version);

  line("e820_count").dec(bp.e820_count);
  // The raw count is already printed; the loop must stay inside the fixed table even if that count
  // is larger.
  const uint32_t entries = bp.e820_count < boot::e820_table_capacity ? bp.e820_count : boot::e820_table_capacity;
  for (uint32_t i = 0; i < entries; ++i) {
    const boot::e820_entry& r = bp.e820_table[i];
    line("e820", i).hex(r.address).comma().hex(r.size).comma().dec(r.type);
  }
}

// The firmware's final memory map that efi_handoff points at, one line per
// descriptor (type, start, pages, attributes), so that tests can convert it
// themselves.
void report_efi_memory_map(const boot::efi_handoff& e) {
  // The map is read through a 32-bit pointer, so one above 4 GiB is skipped. The minimum size also
  // keeps a zero descriptor_size away from the division below.
  if (e.loader_signature != boot::fourcc("EL32") || e.memory_map_high != 0 ||
      e.descriptor_size < efi_descriptor_min_size)
    return;
  // A partial descriptor at the end is dropped: 100 bytes with a descriptor size of 48 give 2.
  uint32_t count = e.memory_map_size / e.descriptor_size;
  if (count > max_efi_map_descriptors) count = max_efi_map_descriptors;
  for (uint32_t i = 0; i < count; ++i) {
    // The step is the firmware's descriptor_size, which may exceed the 40 bytes read here. Words
    // 0, 2-3, 6-7 and 8-9 hold type, physical start, page count and attributes; the padding and
    // the virtual start are passed over.
    const auto* d = reinterpret_cast<const uint32_t*>(e.memory_map + i * e.descriptor_size);
    line("efi.map", i).dec(d[0]).comma().hex(d[2] | static_cast<uint64_t>(d[3]) << 32).comma()
        .hex(d[6] | static_cast<uint64_t>(d[7]) << 32).comma().hex(d[8] | static_cast<uint64_t>(d[9]) << 32);
  }
}

// Nodes lie in physical memory, which the head mapped to itself below 3 GiB.
void report_setup_data(uint64_t head) {
  uint32_t count = 0;
  // Follows the next links until a zero address. The node limit ends a list that loops back on
  // itself, so a final count of 64 can mean that the walk was cut short. Just the low 32 bits of
  // each link are used.
  for (uint32_t at = static_cast<uint32_t>(head); at != 0 && count < max_setup_data_nodes; ++count) {
    const auto* node = reinterpret_cast<const boot::setup_data*>(at);
    line entry("setup_data");
    entry.hex(at).comma().hex(node->type).comma().hex(node->len);
    // The length is checked before the cast, so a node too short for the indirect record prints
    // its own three values and nothing from beyond its data.
    if (node->type == boot::setup_data_indirect && node->len >= sizeof(boot::setup_indirect)) {
      const auto* indirect = reinterpret_cast<const boot::setup_indirect*>(node->data);
      entry.comma().hex(indirect->type).comma().hex(indirect->address).comma().hex(indirect->size);
    }
    at = static_cast<uint32_t>(node->next);
  }
  line("setup_data_count").dec(count);
}

void report_command_line() {
  line cmdline("cmdline");
  // Stops at the first zero, or before the array's last byte if there is none. At most 2047
  // characters follow "cmdline=", which fits line::capacity.
  for (uint32_t i = 0; i < sizeof kp_command_line - 1 && kp_command_line[i]; ++i) cmdline.printable(kp_command_line[i]);
}

}  // namespace

}  // namespace kernel_proper

// The head calls this on its own stack with paging on, and there is nothing to return to. The port
// is set up before anything is printed, and the newline separates the report from earlier output
// on the same port. Only the relocation check decides pass or fail; the other reports just print
// what they find.
extern "C" [[noreturn]] void kernel_main() {
  using namespace kernel_proper;
  serial_setup();
  serial_write("\n");
  line("begin").text("kernel proper");
  const bool relocated = report_placement();
  report_registers();
  report_header(kp_boot_params.protocol_header);
  report_block(kp_boot_params);
  report_efi_memory_map(kp_boot_params.efi_handoff);
  report_firmware_tables(kp_boot_params.efi_handoff);
  report_setup_data(kp_boot_params.protocol_header.setup_data_head);
  report_command_line();
  // This temporary is destroyed at the end of the statement, so the result is sent before the port
  // write below, which ends QEMU.
  line("result").text(relocated ? "pass" : "fail");
  x86::outb(relocated ? exit_pass : exit_fail, debug_exit_port);
  // Reached when no debug-exit device answers the write.
  x86::halt_forever();
}
