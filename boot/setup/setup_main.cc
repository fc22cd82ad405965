/*
 * Runs the setup stage up to the jump into protected mode. It copies the loaded header into
 * setup_boot_params, settles the command line and console, bounds the heap and refuses an unfit
 * processor; the probes then add what the BIOS reports. BIOS calls have to come before
 * enter_protected_mode(), which ends real mode.
 */
#include <boot/cmdline.h>
#include <boot/early_console.h>
#include <boot/halt.h>
#include <boot/port_io.h>
#include <boot/setup/console.h>
#include <boot/setup/entry.h>
#include <boot/setup/heap.h>
#include <boot/setup/probes.h>
#include <boot/setup/processor_check.h>
#include <boot/setup/protected_mode.h>
#include <boot/setup/stage.h>
#include <boot/setup/video.h>

namespace boot {

namespace {

constexpr u32 heap_end_slack = 0x200;
constexpr u32 stack_guard = 0x400;

u16 loaded_word(u16 offset) {
  const u8* p = static_cast<const u8*>(setup_pointer(offset));
  return static_cast<u16>(p[0] | (p[1] << 8));
}

void copy_loaded_header() {
  const u8* loaded = static_cast<const u8*>(setup_pointer(protocol_header_offset));
  u8* copy = reinterpret_cast<u8*>(&setup_boot_params.protocol_header);
  for (u32 i = 0; i < sizeof(protocol_header); ++i) copy[i] = loaded[i];
}

// Old loaders put the line's offset into the boot sector: in the setup
// segment when it lies below legacy_move_size, else in segment 0x9000.
void take_legacy_command_line() {
  protocol_header& header = setup_boot_params.protocol_header;
  // An address already in the header wins over the old convention.
  if (header.command_line_address != 0 || loaded_word(legacy_cmdline_magic_at) != legacy_cmdline_magic) return;
  u16 offset = loaded_word(legacy_cmdline_offset_at);
  u32 segment = offset < header.legacy_move_size ? setup_segment() : legacy_cmdline_segment;
  // Offset 0xA000 with a move size of 0x8000 gives 0x90000 + 0xA000 = 0x9A000.
  header.command_line_address = segment * 16 + offset;
}

// The loader's heap end, but never within 1 KiB of this stack.
void set_heap_limit() {
  const protocol_header& header = setup_boot_params.protocol_header;
  if (!(header.load_flags & load_flag_heap_end_set)) {
    // setup_heap_end keeps its earlier value in this case.
    setup_print("WARNING: Ancient bootloader, some functionality may be limited!\n");
    return;
  }
  // The header gives the end 0x200 short: 0xDE00 stands for 0xE000.
  u32 loader_end = u32{header.heap_end_offset} + heap_end_slack;
  u32 below_stack = current_stack_pointer() - stack_guard;
  setup_heap_end = loader_end < below_stack ? loader_end : below_stack;
}

}  // namespace

void setup_main() {
  // Comes first because io_delay() and the other users of port_io_ops write through this table.
  port_io_ops = {port_read_byte, port_write_byte, port_write_word};
  // The legacy step reads and edits the copy, so the copy is made first.
  copy_loaded_header();
  take_legacy_command_line();

  early_console_setup();
  if (boot_cmdline_flag("debug") > 0) setup_print("early console in setup code\n");

  set_heap_limit();

  if (check_processor() != 0) {
    setup_print("Unable to boot - please use a kernel appropriate for your CPU.\n");
    halt_forever();
  }

  probe_memory();
  probe_keyboard();
  probe_ist();
  probe_power_bios();
  probe_disks();
  choose_video_mode();
  enter_protected_mode();
}

}  // namespace boot
