// The image's load options: UTF-16 text, or on some firmware a whole load
// option record whose optional data holds that text.
#pragma once

#include <boot/efi/loaded_image.h>
#include <boot/efi/types.h>

namespace boot {

inline constexpr u32 cmdline_max_length = 2047;

// Once-only guards of the two firmware-bug warnings of unwrap_load_option;
// false at start like the rest of the zero-initialised area.
struct load_option_warnings {
  bool descriptor;
  bool workaround;
};
extern load_option_warnings unwrap_warned;

// When options and size hold a whole load option record, replaces them by its
// optional data (null and 0 when that is empty); otherwise leaves both.
void unwrap_load_option(const void** options, u32* size);

// Measures the raw options (null ones are none), then converts them into a
// NUL-terminated UTF-8 command line of at most 2047 bytes in loader-data pool,
// cut at white space outside quotes when too long. Null when the pool allocation fails (size out
// then untouched); else *size is the allocation size.
char* convert_load_options_to_cmdline(const EFI_LOADED_IMAGE_PROTOCOL* image, u32* size);

}  // namespace boot
