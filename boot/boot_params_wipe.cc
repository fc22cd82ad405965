/*
 * Zeroes the boot parameter block except for a fixed list of byte ranges. The new content is built
 * in the caller's buffer, zeros first and the preserved ranges over them, and then copied back
 * over the whole block. The block stays unchanged until that last copy, so the buffer must not
 * overlap it. The ranges are checked against the block size at compile time.
 */
#include <boot/boot_params_wipe.h>

namespace boot {

constexpr boot_params_range preserve_list[preserve_list_count] = {
    {0x000, 0x40},   // screen_info
    {0x040, 0x14},   // apm_info
    {0x058, 0x08},   // preserved_058
    {0x060, 0x10},   // ist_info
    {0x080, 0x10},   // preserved_080
    {0x090, 0x10},   // preserved_090
    {0x0A0, 0x10},   // preserved_0a0
    {0x0B0, 0x10},   // preserved_0b0
    {0x1C0, 0x20},   // efi_handoff
    {0x1E0, 0x04},   // alt_memory_kb
    {0x1E4, 0x04},   // scratch
    {0x1E8, 0x01},   // e820_count
    {0x1E9, 0x01},   // edd_count
    {0x1EA, 0x01},   // mbr_signature_count
    {0x290, 0x40},   // mbr_signatures
    {0x1EC, 0x01},   // secure_boot_state
    {0x1F1, 0x7B},   // protocol_header
    {0x2D0, 0xA00},  // e820_table
    {0xD00, 0x1EC},  // edd_table
    {0x13C, 0x04},   // preserved_13c
};

constexpr bool ranges_inside_block() {
  // The offset is tested first, so that the unsigned subtraction cannot wrap.
  for (const boot_params_range& range : preserve_list)
    if (range.offset > boot_params_size || range.length > boot_params_size - range.offset)
      return false;
  return true;
}
static_assert(ranges_inside_block());

void wipe_boot_params(boot_params* block, u8 (&wipe_buffer)[boot_params_size]) {
  u8* bytes = reinterpret_cast<u8*>(block);
  for (u32 i = 0; i < boot_params_size; ++i) wipe_buffer[i] = 0;
  for (const boot_params_range& range : preserve_list)
    for (u32 i = range.offset; i < range.offset + range.length; ++i) wipe_buffer[i] = bytes[i];
  for (u32 i = 0; i < boot_params_size; ++i) bytes[i] = wipe_buffer[i];
}

}  // namespace boot
