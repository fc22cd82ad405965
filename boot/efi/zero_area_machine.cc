#include <boot/efi/stub_entry.h>

// Bounds of the zero-initialised area from the image's linker script; hidden
// so they are reached relative to the code.
extern "C" __attribute__((visibility("hidden"))) boot::u32 image_file_end[];
extern "C" __attribute__((visibility("hidden"))) boot::u32 image_bss_end[];

namespace boot {

// Word by word through a volatile pointer: the compiler must neither turn the
// loop into a call nor assume the globals it covers keep older values.
void clear_zero_initialised_area() {
  for (volatile u32* word = image_file_end; word < image_bss_end; ++word) *word = 0;
}

}  // namespace boot
