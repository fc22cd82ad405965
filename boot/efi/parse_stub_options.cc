#include <boot/arguments.h>
#include <boot/efi/console.h>
#include <boot/efi/load_options.h>
#include <boot/efi/stub_options.h>
#include <boot/efi/system_table.h>
#include <boot/efi/video_option.h>
#include <boot/string.h>

namespace boot {

namespace {

constexpr s32 quiet_message_level = 4;
constexpr s32 debug_message_level = 10;
constexpr char framebuffer_prefix[] = "efifb:";

void apply_efi_list(const char* list) {
  stub_options.nochunk = list_contains(list, "nochunk");
  if (list_contains(list, "disable_early_pci_dma")) stub_options.disable_early_pci_dma = true;
  if (list_contains(list, "no_disable_early_pci_dma")) stub_options.disable_early_pci_dma = false;
  if (list_contains(list, "debug")) stub_message_level = debug_message_level;
}

}  // namespace

EFI_STATUS parse_stub_options(const char* cmdline) {
  if (cmdline == nullptr) return EFI_SUCCESS;
  size_t n = strnlen(cmdline, cmdline_max_length);
  void* buffer = nullptr;
  EFI_STATUS status = boot_services()->AllocatePool(EfiLoaderData, n + 1, &buffer);
  if (status != EFI_SUCCESS) return status;
  char* copy = static_cast<char*>(buffer);
  memcpy(copy, cmdline, n);
  copy[n] = 0;

  char* cursor = skip_white_space(copy);
  while (*cursor != 0) {
    char* param;
    char* value;
    cursor = next_argument(cursor, &param, &value);
    if (strcmp(param, "--") == 0 && value == nullptr) break;
    if (strcmp(param, "nokaslr") == 0) {
      stub_options.nokaslr = true;
    } else if (strcmp(param, "quiet") == 0) {
      stub_message_level = quiet_message_level;
    } else if (strcmp(param, "noinitrd") == 0) {
      stub_options.noinitrd = true;
    } else if (strcmp(param, "efi") == 0 && value != nullptr) {
      apply_efi_list(value);
    } else if (strcmp(param, "video") == 0 && value != nullptr &&
               strncmp(value, framebuffer_prefix, sizeof(framebuffer_prefix) - 1) == 0) {
      parse_video_option(value + sizeof(framebuffer_prefix) - 1);
    }
  }

  boot_services()->FreePool(copy);
  return EFI_SUCCESS;
}

}  // namespace boot
