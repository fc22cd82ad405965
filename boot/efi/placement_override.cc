#include <boot/char_class.h>
#include <boot/efi/stub_entry.h>
#include <boot/string.h>

namespace boot {

const char placement_override_names[placement_override_count][placement_override_name_size] = {
    "mem=", "memmap=", "efi_fake_mem=", "hugepages="};

// Only each name's first occurrence is looked at: one glued to a preceding
// word hides any later one.
const char* find_placement_override(const char* cmdline) {
  if (cmdline == nullptr) return nullptr;
  for (const auto& name : placement_override_names) {
    const char* found = strstr(cmdline, name);
    if (found == nullptr) continue;
    if (found == cmdline || is_white_space(found[-1])) return name;
  }
  return nullptr;
}

}  // namespace boot
