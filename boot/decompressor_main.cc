/*
 * Takes the loader's parameter block through to the unpacked kernel and returns the output address
 * plus the offset unpack_kernel gives. The order matters: the block is published and wiped before
 * its fields are used, the consoles are set up before the first step that may report a fatal
 * error, and the heap bounds are set before unpacking.
 */
#include <boot/acpi_rsdp.h>
#include <boot/boot_params_wipe.h>
#include <boot/console.h>
#include <boot/decompressor.h>
#include <boot/early_console.h>
#include <boot/heap.h>
#include <boot/image_constants.h>
#include <boot/kernel_link.h>
#include <boot/payload.h>
#include <boot/placement.h>
#include <boot/port_io.h>
#include <boot/unpack.h>

namespace boot {

u8 wipe_buffer[boot_params_size];

namespace {

constexpr u8 monochrome_text_mode = 7;

// Mode 7 is monochrome text, whose memory and controller ports lie elsewhere than those of the
// colour modes. Zero rows or columns in the block leave screen output off.
void set_up_text_console(const screen_info& screen) {
  if (screen.video_mode_now == monochrome_text_mode) {
    video_memory = 0xB0000;
    video_index_port = 0x3B4;
  } else {
    video_memory = 0xB8000;
    video_index_port = 0x3D4;
  }
  console_rows = screen.text_rows;
  console_columns = screen.text_cols;
}

}  // namespace

u32 decompressor_main(boot_params* block, u32 output) {
  current_boot_params = block;
  block->protocol_header.load_flags &= static_cast<u8>(~load_flag_random_placement);
  // The flag cleared above survives the wipe, because the protocol header is among the preserved
  // ranges.
  if (block->dirty_marker != 0) wipe_boot_params(block, wipe_buffer);

  set_up_text_console(block->screen_info);
  // Must precede any screen output, which moves the cursor through these pointers.
  port_io_ops = {port_read_byte, port_write_byte, port_write_word};
  early_console_setup();
  block->acpi_rsdp_address = find_rsdp();

  heap_start = reinterpret_cast<uintptr_t>(boot_heap);
  heap_end = heap_start + boot_heap_size;

  // The decoded data and the placed kernel both grow up from the output.
  const u32 needed = image_constants.unpacked_length > image_constants.kernel_memory_size
                         ? image_constants.unpacked_length
                         : image_constants.kernel_memory_size;
  // Only a starting value: the call below gets pointers to both addresses and may replace them, so
  // the alignment checks come after it.
  u32 virtual_address = kernel_physical_start;
  choose_output_address(static_cast<u32>(reinterpret_cast<uintptr_t>(payload_start())),
                        image_constants.packed_length, &output, needed, &virtual_address);

  if ((output & output_alignment_mask) != 0) fatal_error("Destination physical address inappropriately aligned");
  if ((virtual_address & output_alignment_mask) != 0)
    fatal_error("Destination virtual address inappropriately aligned");
  // The heap lies in the moved image, so this bounds where the image may run.
  if (heap_start > highest_heap_start) fatal_error("Destination address too large");

  return output + unpack_kernel(output, virtual_address, fatal_error);
}

}  // namespace boot
