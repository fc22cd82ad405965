#include <boot/char_class.h>
#include <boot/efi/stub_entry.h>
#include <boot/string.h>

namespace boot {

const char placement_override_names[placement_override_count][placement_override_name_size] = {
    "mem=", "memmap=", "efi_fake_mem=", "hugepages="};

namespace {

// An occurrence glued to a preceding word ("xmem=") is part of another
// option and must not hide a real one further along.
bool starts_a_word(const char* cmdline, const char* name) {
  for (const char* found = strstr(cmdline, name); found != nullptr; found = strstr(found + 1, name)) {
    if (found == cmdline || is_white_space(found[-1])) return true;
  }
  return false;
}

}  // namespace

const char* find_placement_override(const char* cmdline) {
  if (cmdline == nullptr) return nullptr;
  for (const auto& name : placement_override_names) {
    if (starts_a_word(cmdline, name)) return name;
  }
  return nullptr;
}

}  // namespace boot
