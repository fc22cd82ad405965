#include <boot/efi/stub_entry.h>
#include <boot/efi/stub_entry_hosted.h>

namespace boot {

u32 zero_area_clears = 0;

void clear_zero_initialised_area() { ++zero_area_clears; }

}  // namespace boot
