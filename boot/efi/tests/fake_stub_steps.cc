/*
 * Replaces, at link time, the routines that the boot sequence calls. Each one appends its name to
 * the shared steps.log, so a test can check the order of the calls, and then takes its answer from
 * steps or keeps its arguments there. Since steps is global, install_stub_steps has to run before
 * each sequence under test, or the log and answers of the previous one remain.
 */
#include "fake_stub_steps.h"

#include <boot/efi/apple_properties.h>
#include <boot/efi/exit_boot.h>
#include <boot/efi/graphics.h>
#include <boot/efi/initrd.h>
#include <boot/efi/load_options.h>
#include <boot/efi/measured_boot.h>
#include <boot/efi/pci_option_roms.h>
#include <boot/efi/random_seed.h>
#include <boot/efi/security_state.h>
#include <boot/efi/stub_options.h>
#include <boot/efi/system_table.h>
#include <boot/image_constants.h>
#include <boot/random.h>
#include <boot/unpack.h>

#include <gtest/gtest.h>

#include <cstring>

namespace boot {

image_constants_record image_constants;

namespace testing {

stub_steps steps;
initrd_table initrd_record;

namespace {

EFI_STATUS EFIAPI fake_exit(EFI_HANDLE image, EFI_STATUS status, UINTN exit_data_size, CHAR16* exit_data) {
  steps.log.push_back("Exit");
  // Exit must not come back to its caller, so the throw unwinds the whole boot sequence up to the
  // test and carries the arguments with it.
  throw firmware_exit{image, status, exit_data_size, exit_data};
}

}  // namespace

void install_stub_steps(fake_firmware& firmware) {
  // A fresh object brings back the default answers as well as an empty log, so a test sets its
  // scripted values after this call, not before.
  steps = stub_steps{};
  firmware.system_table().BootServices->Exit = fake_exit;
}

}  // namespace testing

using testing::steps;

char* convert_load_options_to_cmdline(const EFI_LOADED_IMAGE_PROTOCOL*, u32* size) {
  steps.log.push_back("convert_load_options_to_cmdline");
  if (!steps.converted_cmdline) return nullptr;
  const std::string& text = *steps.converted_cmdline;
  void* buffer = nullptr;
  // The text lives in firmware pool, so it counts in the pool accounting until it is freed. The
  // size includes the terminator: the default "console=ttyS0" has 13 characters and gives 14.
  if (boot_services()->AllocatePool(EfiLoaderData, text.size() + 1, &buffer) != EFI_SUCCESS) return nullptr;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *size = text.size() + 1;
  return static_cast<char*>(buffer);
}

EFI_STATUS parse_stub_options(const char* cmdline) {
  steps.log.push_back("parse_stub_options");
  // The field stays unset for a null pointer, which tells that case from an empty command line.
  if (cmdline != nullptr) steps.parsed_cmdline = cmdline;
  // A scripted failure returns before stub_options is touched.
  if (steps.parse_status != EFI_SUCCESS) return steps.parse_status;
  stub_options.nokaslr = cmdline != nullptr && std::strstr(cmdline, "nokaslr") != nullptr;
  return EFI_SUCCESS;
}

EFI_STATUS read_firmware_random(u32 size, void* buffer) {
  steps.log.push_back("read_firmware_random");
  // At most the 8 bytes of firmware_random are copied; the rest of a larger buffer keeps its
  // content. The copy does not depend on the status, so a test can pair written bytes with a
  // failure.
  if (steps.firmware_random) std::memcpy(buffer, &*steps.firmware_random, size < 8 ? size : 8);
  return steps.firmware_random_status;
}

u32 boot_random(const char*) {
  steps.log.push_back("boot_random");
  // Keeps the value the global has at this moment, which shows whether current_boot_params was set
  // before the call.
  steps.boot_random_block = current_boot_params;
  return steps.boot_random_value;
}

u32 unpack_kernel(u32 output, u32 virtual_address, unpack_error_fn on_error) {
  steps.log.push_back("unpack_kernel");
  steps.unpack_output = output;
  steps.unpack_virtual = virtual_address;
  // With a message the callback runs before the return, and unpack_result is ignored in favour of
  // unpack_failed.
  if (steps.decoder_message) {
    on_error(steps.decoder_message->c_str());
    return unpack_failed;
  }
  return steps.unpack_result;
}

EFI_STATUS locate_and_load_initrd(const EFI_LOADED_IMAGE_PROTOCOL* image, u32 soft_limit, u32 hard_limit,
                                  initrd_table** table) {
  steps.log.push_back("locate_and_load_initrd");
  steps.initrd_image = image;
  steps.initrd_soft_limit = soft_limit;
  steps.initrd_hard_limit = hard_limit;
  // The pointer is written only when a size is scripted, so without an initrd the caller goes on
  // with whatever it put there itself.
  if (*table != nullptr) ADD_FAILURE() << "the record pointer does not start null";
  if (steps.initrd_status != EFI_SUCCESS) return steps.initrd_status;
  if (steps.initrd_size) {
    // The record is a global, so the pointer stays valid after the return; the next call with a
    // size overwrites it.
    testing::initrd_record = {steps.initrd_base, *steps.initrd_size};
    *table = &testing::initrd_record;
  }
  return EFI_SUCCESS;
}

u32 query_secure_boot_mode() {
  steps.log.push_back("query_secure_boot_mode");
  return steps.secure_boot_mode;
}

void request_memory_overwrite() { steps.log.push_back("request_memory_overwrite"); }

EFI_STATUS publish_random_seed() {
  steps.log.push_back("publish_random_seed");
  // Fails on each call, so a run that goes past this step shows that the sequence does not need
  // the seed.
  return EFI_OUT_OF_RESOURCES;
}

void publish_tpm_event_log() { steps.log.push_back("publish_tpm_event_log"); }

void setup_graphics(screen_info* screen) {
  steps.log.push_back("setup_graphics");
  steps.graphics_screen = screen;
}

void collect_pci_option_roms(boot_params*) { steps.log.push_back("collect_pci_option_roms"); }

void collect_apple_properties(boot_params*) { steps.log.push_back("collect_apple_properties"); }

EFI_STATUS exit_boot(EFI_HANDLE, boot_params*) {
  steps.log.push_back("exit_boot");
  return steps.exit_boot_status;
}

}  // namespace boot
