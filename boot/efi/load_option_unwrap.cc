#include <boot/efi/console.h>
#include <boot/efi/device_path.h>
#include <boot/efi/load_options.h>

namespace boot {

load_option_warnings unwrap_warned;

namespace {

// Attributes a boot manager sets on an entry it starts: active, hidden and
// the category bits. Force-reconnect marks plain text.
constexpr u32 load_option_attribute_mask = 0x1F09;
constexpr u32 load_option_fixed_size = 6;

u16 read_u16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
u32 read_u32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

}  // namespace

void unwrap_load_option(const void** options, u32* size) {
  const u8* record = static_cast<const u8*>(*options);
  u32 left = *size;
  if (record == nullptr || left < load_option_fixed_size) return;
  if ((read_u32(record) & ~load_option_attribute_mask) != 0) return;
  u16 path_list_length = read_u16(record + 4);
  const u8* p = record + load_option_fixed_size;
  left -= load_option_fixed_size;

  for (;;) {
    if (left < 2) return;
    u16 unit = read_u16(p);
    p += 2;
    left -= 2;
    if (unit == 0) break;
  }

  const u8* path_start = p;
  for (;;) {
    if (left < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return;
    const auto* node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(p);
    u16 length = device_path_node_length(node);
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || length > left) return;
    p += length;
    left -= length;
    if (device_path_is_end(node)) break;
  }
  if (static_cast<u32>(p - path_start) != path_list_length) return;

  if (!unwrap_warned.descriptor) {
    unwrap_warned.descriptor = true;
    stub_log("\x01" "4WARNING: [Firmware Bug]: LoadOptions is an EFI_LOAD_OPTION descriptor\n");
  }
  if (!unwrap_warned.workaround) {
    unwrap_warned.workaround = true;
    stub_log("\x01" "4WARNING: [Firmware Bug]: Using OptionalData as a workaround\n");
  }
  *options = left == 0 ? nullptr : p;
  *size = left;
}

}  // namespace boot
