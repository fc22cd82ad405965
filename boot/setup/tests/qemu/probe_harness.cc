// A real-mode part that runs the 16-bit stage's processor check and machine
// probes under a real BIOS and reports what they recorded on the serial
// port, one "R key=value" line each, then ends QEMU through isa-debug-exit.
// The display request comes from the header as the loader set it.
#include <boot/cpu.h>
#include <boot/early_console.h>
#include <boot/halt.h>
#include <boot/port_io.h>
#include <boot/setup/format.h>
#include <boot/setup/heap.h>
#include <boot/setup/probes.h>
#include <boot/setup/processor_check.h>
#include <boot/setup/far_memory.h>
#include <boot/setup/stage.h>
#include <boot/setup/video.h>

#include "harness_x86_16.h"

// Boundary symbols whose addresses matter, not their contents; setup_entry clears the bytes
// between them.
extern "C" char setup_bss_start[];
extern "C" char setup_memory_end[];

namespace {

// The header's range in the boot parameters, with the end excluded: 0x26C - 0x1F1 is 123 bytes.
constexpr boot::u16 header_start = 0x1F1;
constexpr boot::u16 header_end = 0x26C;
constexpr boot::u16 debug_exit_port = 0xF4;
// QEMU turns the written value v into exit status (v << 1) | 1, so 0x10 ends it with 33.
constexpr boot::u8 debug_exit_done = 0x10;

// Prints what the probes stored, so it has to run after them. 64-bit values go out as two 32-bit
// halves of eight digits: 0x100000 appears as 0000000000100000.
void report() {
  using boot::setup_boot_params;
  const boot::boot_params& p = setup_boot_params;
  boot::setup_printf("R e820_count=%u\n", static_cast<unsigned>(p.e820_count));
  for (unsigned i = 0; i < p.e820_count; ++i) {
    const boot::e820_entry& e = p.e820_table[i];
    boot::setup_printf("R e820=%08x%08x,%08x%08x,%u\n", static_cast<unsigned>(e.address >> 32),
                       static_cast<unsigned>(e.address), static_cast<unsigned>(e.size >> 32),
                       static_cast<unsigned>(e.size), static_cast<unsigned>(e.type));
  }
  boot::setup_printf("R alt_memory_kb=%u\n", static_cast<unsigned>(p.alt_memory_kb));
  boot::setup_printf("R ext_memory_kb=%u\n", static_cast<unsigned>(p.screen_info.ext_memory_kb));
  boot::setup_printf("R keyboard_flags=%u\n", static_cast<unsigned>(p.keyboard_flags));
  boot::setup_printf("R apm_version=%#x\n", static_cast<unsigned>(p.apm_info.apm_version));
  boot::setup_printf("R edd_count=%u\n", static_cast<unsigned>(p.edd_count));
  for (unsigned i = 0; i < p.edd_count; ++i) {
    const boot::edd_drive_record& r = p.edd_table[i];
    // The third number is a 16-bit field put together from its bytes, low byte first: 0x00 and
    // 0x02 give 512.
    boot::setup_printf("R edd=%#x,%#x,%u,%u\n", static_cast<unsigned>(r.drive), static_cast<unsigned>(r.edd_version),
                       static_cast<unsigned>(r.drive_parameters[0x18] | r.drive_parameters[0x19] << 8),
                       static_cast<unsigned>(r.legacy_sectors_per_track));
  }
  boot::setup_printf("R mbr_signature_count=%u\n", static_cast<unsigned>(p.mbr_signature_count));
  for (unsigned i = 0; i < p.mbr_signature_count; ++i)
    boot::setup_printf("R mbr_signature=%#x\n", static_cast<unsigned>(p.mbr_signatures[i]));
}

// Prints the outcome of choose_video_mode and therefore follows it. The text and framebuffer lines
// are both printed in either kind of mode, so the output has the same keys apart from the screen
// line.
void report_video() {
  using boot::setup_boot_params;
  const boot::screen_info& s = setup_boot_params.screen_info;
  boot::setup_printf("R video_mode=%#x\n", static_cast<unsigned>(setup_boot_params.protocol_header.video_mode));
  boot::setup_printf("R display_type=%#x\n", static_cast<unsigned>(s.display_type));
  boot::setup_printf("R text=%ux%u,%u,%u\n", static_cast<unsigned>(s.text_cols), static_cast<unsigned>(s.text_rows),
                     static_cast<unsigned>(s.font_height), static_cast<unsigned>(s.video_mode_now));
  boot::setup_printf("R cursor=%u,%u\n", static_cast<unsigned>(s.cursor_col), static_cast<unsigned>(s.cursor_row));
  boot::setup_printf("R fb=%ux%ux%u,%#x,%u,%u\n", static_cast<unsigned>(s.fb_width), static_cast<unsigned>(s.fb_height),
                     static_cast<unsigned>(s.fb_depth), static_cast<unsigned>(s.fb_base),
                     static_cast<unsigned>(s.fb_line_length), static_cast<unsigned>(s.fb_size));
  const boot::u8* edid = setup_boot_params.edid_info.bytes;
  boot::setup_printf("R edid=%02x%02x%02x%02x%02x%02x%02x%02x\n", edid[0], edid[1], edid[2], edid[3], edid[4], edid[5],
                     edid[6], edid[7]);
  // The first characters of the text screen, which the selection restores.
  if (s.display_type != boot::display_type_vbe_linear) {
    char row[17];
    // A text cell is a character byte followed by an attribute byte, so character i lies at offset
    // i * 2 of segment 0xB800.
    for (boot::u16 i = 0; i < 16; ++i) row[i] = static_cast<char>(boot::far_read_byte(0xB800, static_cast<boot::u16>(i * 2)));
    row[16] = 0;
    boot::setup_printf("R screen=%s\n", row);
  }
}

}  // namespace

// Does the start-up work that setup_main does in the real stage, then runs the probes with a
// report line around them. It has a section of its own so that the link can place it, and it never
// returns.
extern "C" __attribute__((section(".text.setup_entry"), used)) [[noreturn]] void setup_entry() {
  harness_enter_setup_segment();
  // Has to come before the first store to a global, because a later clearing would wipe values
  // already set in this range.
  for (char* p = setup_bss_start; p != setup_memory_end; ++p) *p = 0;

  // The console set-up below programs the serial port through these routines, so they must be in
  // place first.
  boot::port_io_ops = {boot::port_read_byte, boot::port_write_byte, boot::port_write_word};
  auto* params = reinterpret_cast<boot::u8*>(&boot::setup_boot_params);
  // The loop variable is both the near address in the loaded image and the offset in the parameter
  // block, as the header sits at the same offset in both.
  for (boot::u16 at = header_start; at < header_end; ++at) params[at] = *reinterpret_cast<const volatile boot::u8*>(at);
  boot::early_console_setup();
  const boot::protocol_header& header = boot::setup_boot_params.protocol_header;
  // The loader's value is 0x200 short of the real end: 0x8E00 stands for a heap end of 0x9000.
  if (header.load_flags & boot::load_flag_heap_end_set) boot::setup_heap_end = header.heap_end_offset + 0x200u;

  boot::setup_printf("R start\n");
  boot::setup_printf("R setup_segment=%#x\n", static_cast<unsigned>(boot::setup_segment()));
  boot::setup_printf("R command_line=%#x\n", static_cast<unsigned>(header.command_line_address));
  int accepted = boot::check_processor();
  boot::setup_printf("R check_processor=%d\n", accepted);
  boot::setup_printf("R cpu_level=%d\n", static_cast<int>(boot::cpu.cpu_level));
  // A refused processor skips the probes and both reports, but still gets the end line and the
  // exit below.
  if (accepted == 0) {
    boot::probe_memory();
    boot::probe_keyboard();
    boot::probe_ist();
    boot::setup_printf("R probe_power_bios=%d\n", boot::probe_power_bios());
    boot::probe_disks();
    boot::choose_video_mode();
    // Reporting waits until the mode is chosen, so the screen fields are the final ones.
    report();
    report_video();
  }
  boot::setup_printf("R end\n");
  // The value comes first and the port second. Without the exit device execution carries on to the
  // halt.
  boot::port_write_byte(debug_exit_done, debug_exit_port);
  boot::halt_forever();
}

// Nothing in the code refers to this text or the signature; the used attribute keeps them in the
// object, and their sections let the link place them.
extern "C" __attribute__((section(".data.version_text"), used)) const char kernel_version_text[] = "setup probe harness";
// Stored little-endian, so the bytes in memory are 55 AA 5A 5A.
extern "C" __attribute__((section(".setup_signature"), used)) const boot::u32 setup_signature = 0x5A5AAA55;
