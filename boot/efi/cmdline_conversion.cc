#include <boot/char_class.h>
#include <boot/efi/console.h>
#include <boot/efi/format.h>
#include <boot/efi/load_options.h>
#include <boot/efi/system_table.h>
#include <boot/efi/tpm_measure.h>
#include <boot/efi/utf16.h>

namespace boot {

namespace {

// UTF-8 bytes of the text up to its first 0 or line feed; a line too long is
// cut at its last white space outside quotes before the limit, that character
// excluded, and reported.
u32 measure_utf8_length(const u8* text, u32 units) {
  u32 count = 0;
  u32 safe = 0;
  bool in_quotes = false;
  for (u32 i = 0; i < units; ++i) {
    u16 unit = utf16_unit_at(text, i);
    if (unit == 0 || unit == 0x000A) break;
    if (unit == '"') {
      in_quotes = !in_quotes;
      count += 1;
    } else if (unit < 0x80) {
      if (!in_quotes && is_white_space(static_cast<char>(unit))) safe = count;
      count += 1;
    } else if (unit < 0x800) {
      count += 2;
    } else if (is_high_surrogate(unit) && i + 1 == units) {
      break;
    } else if (is_high_surrogate(unit) && is_low_surrogate(utf16_unit_at(text, i + 1))) {
      count += 4;
      ++i;
    } else {
      count += 3;
    }
    if (count > cmdline_max_length) {
      stub_log("\x01" "3ERROR: Command line is too long: truncated to %d bytes\n", safe);
      return safe;
    }
  }
  return count;
}

}  // namespace

char* convert_load_options_to_cmdline(const EFI_LOADED_IMAGE_PROTOCOL* image, u32* size) {
  const void* options = image->LoadOptions;
  u32 options_size = image->LoadOptionsSize;
  // Null options are no options, whatever size the firmware gave them.
  if (options != nullptr && options_size != 0) {
    (void)measure_into_pcr(static_cast<u32>(reinterpret_cast<uintptr_t>(options)), options_size,
                           measured_event_load_options);
  }
  unwrap_load_option(&options, &options_size);

  u32 count = options == nullptr ? 0 : measure_utf8_length(static_cast<const u8*>(options), options_size / 2);
  void* buffer = nullptr;
  if (boot_services()->AllocatePool(EfiLoaderData, count + 1, &buffer) != EFI_SUCCESS) return nullptr;
  char* cmdline = static_cast<char*>(buffer);
  format_text(cmdline, count + 1, "%.*ls", static_cast<int>(count), static_cast<const CHAR16*>(options));
  *size = count + 1;
  return cmdline;
}

}  // namespace boot
