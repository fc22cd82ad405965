/*
 * Runs the stub's entry points, pe_image_entry, handover_entry and efi_stub_entry, against a fake
 * firmware and scripted steps. A rig sets up memory, globals and the shared steps object; a test
 * then adjusts them and runs an entry. The entries are not meant to return: entering the kernel
 * and the firmware's Exit arrive as exceptions, which rig::run turns into an outcome. Tests
 * compare that outcome, steps.log, the console and the page and pool records with what they
 * expect. Pointers are cast to u32, so the code needs a target with 32-bit addresses.
 */
#include <boot/efi/console.h>
#include <boot/efi/loaded_image.h>
#include <boot/efi/stub_entry.h>
#include <boot/efi/stub_entry_hosted.h>
#include <boot/efi/stub_options.h>
#include <boot/image_constants.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "fake_firmware.h"
#include "fake_gcd.h"
#include "fake_stub_steps.h"

namespace boot {
namespace {

using testing::fake_dxe_services;
using testing::fake_firmware;
using testing::fake_memory_attribute;
using testing::firmware_exit;
using testing::firmware_service;
using testing::memory_region;
using testing::steps;

constexpr u32 MiB = 0x100000;
// The carried kernel's sizes; the placement covers the larger, in 8 KiB steps.
constexpr image_constants_record kernel_sizes = {0x1005000, 0x90F000, 0x3D0000, 0xE6B000};
// 0x1005000 bytes rounded up to the next 8 KiB is 0x1006000, or 4102 pages of 4 KiB.
constexpr u32 placement_pages = 0x1006000 / efi_page_size;
// Just its address is used, as a handle that exits can be compared with.
int image_identity;
const EFI_HANDLE image_handle = &image_identity;

// The log of a PE boot in which nothing fails, in order. The random values are fetched before
// unpack_kernel because they choose where the kernel goes, and exit_boot comes last because boot
// services are gone after it.
const std::vector<std::string> whole_road = {
    "convert_load_options_to_cmdline", "parse_stub_options", "read_firmware_random", "boot_random", "unpack_kernel",
    "locate_and_load_initrd", "query_secure_boot_mode", "request_memory_overwrite", "publish_random_seed",
    "publish_tpm_event_log", "setup_graphics", "collect_pci_option_roms", "collect_apple_properties", "exit_boot"};

// Narrows UTF-16 by dropping the high bytes, which is enough for the ASCII text compared here.
std::string console(const fake_firmware& f) {
  std::u16string text = f.console_text();
  return std::string(text.begin(), text.end());
}

using outcome = std::variant<kernel_entered, firmware_exit>;

// One firmware with room for the kernel between 16 and 512 MiB and, above
// it, the writable arena that gets the block; each run starts from a fresh
// zero-initialised area.
struct rig {
  rig() {
    install_stub_steps(firmware);
    image_constants = kernel_sizes;
    firmware.set_memory_map({{EfiConventionalMemory, 16 * MiB, (496 * MiB) / efi_page_size},
                             {EfiConventionalMemory, fake_firmware::arena_base, fake_firmware::arena_size / efi_page_size}});
    // Non-zero filler: a block that reads as zero later must have been cleared by the entry.
    std::memset(reinterpret_cast<void*>(fake_firmware::arena_base), 0xCC, fake_firmware::arena_size);
    firmware.offer_protocol(EFI_LOADED_IMAGE_PROTOCOL_GUID, &loaded_image);
    fresh_area();
  }
  // The globals may point into this rig, as stub_loaded_image does after a PE boot, so they are
  // reset before its members go.
  ~rig() { fresh_area(); }

  static void fresh_area() {
    stub_loaded_image = nullptr;
    dxe_services = nullptr;
    memory_attribute_protocol = nullptr;
    placement_override_option = nullptr;
    stub_options = {};
    current_boot_params = nullptr;
    zero_area_clears = 0;
    stub_message_level = 7;
  }

  // Catches the two ways an entry can leave. A plain return is recorded as a failure, and the
  // default firmware_exit handed back merely gives the caller a value.
  template <typename Entry>
  outcome run(Entry entry) {
    try {
      entry();
    } catch (const kernel_entered& k) {
      return k;
    } catch (const firmware_exit& e) {
      return e;
    }
    ADD_FAILURE() << "the entry returned";
    return firmware_exit{};
  }
  outcome run_pe() {
    return run([&] { pe_image_entry(image_handle, &firmware.system_table()); });
  }
  outcome run_handover(boot_params* params) {
    return run([&] { handover_entry(image_handle, &firmware.system_table(), params); });
  }

  // Finds the kernel's pages by their EfiLoaderCode type, which skips the EfiLoaderData page of
  // the block. Gives 0 when no such request was made.
  u32 placement() const {
    for (const auto& request : firmware.page_requests())
      if (request.memory_type == EfiLoaderCode) return static_cast<u32>(request.address);
    return 0;
  }

  fake_firmware firmware;
  EFI_LOADED_IMAGE_PROTOCOL loaded_image{};
};

TEST(PeImageEntry, BuildsAZeroedBlockWithFourHeaderFieldsAndTheCommandLine) {
  rig r;
  outcome result = r.run_pe();
  ASSERT_TRUE(std::holds_alternative<kernel_entered>(result)) << console(r.firmware);
  const auto& entered = std::get<kernel_entered>(result);

  EXPECT_EQ(steps.log, whole_road);
  EXPECT_EQ(zero_area_clears, 1u);
  EXPECT_EQ(stub_loaded_image, &r.loaded_image);
  boot_params* params = entered.params;
  const u32 page = reinterpret_cast<u32>(params);
  EXPECT_EQ(page % efi_page_size, 0u);
  // A maximum of 0xFFFFFFFF keeps the block below 4 GiB, where a 32-bit pointer reaches it.
  EXPECT_EQ(r.firmware.page_requests().front().type, AllocateMaxAddress);
  EXPECT_EQ(r.firmware.page_requests().front().address, 0xFFFFFFFFu);
  EXPECT_EQ(r.firmware.page_requests().front().memory_type, EfiLoaderData);
  EXPECT_EQ(current_boot_params, params);
  EXPECT_EQ(steps.boot_random_block, params) << "boot_random hashes this block";

  // Everything but the fields the road names stays zero.
  boot_params expected{};
  expected.protocol_header.root_readonly = 1;
  expected.protocol_header.video_mode = 0xFFFF;
  expected.protocol_header.loader_type = 0x21;
  expected.protocol_header.initrd_max_address = 0x7FFFFFFF;
  // Copied from the result because the address is the allocator's choice; the string it leads to
  // is checked below.
  expected.protocol_header.command_line_address = params->protocol_header.command_line_address;
  expected.protocol_header.load_flags = load_flag_random_placement;
  expected.secure_boot_state = secure_boot_disabled;
  // Compares the block byte for byte, so a stray write to a field not listed above shows up.
  EXPECT_EQ(std::memcmp(params, &expected, sizeof expected), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(params->protocol_header.command_line_address), "console=ttyS0");
  EXPECT_EQ(steps.parsed_cmdline, "console=ttyS0");

  const u32 output = r.placement();
  EXPECT_EQ(output % (16 * MiB), 0u);
  EXPECT_TRUE(output >= 16 * MiB && output + 0x1006000 <= 0x20000000) << std::hex << output;
  EXPECT_EQ(steps.unpack_output, output);
  // The virtual address is expected at 16 MiB however the physical one was chosen.
  EXPECT_EQ(steps.unpack_virtual, 0x1000000u);
  // unpack_result is an offset from the output address, not an address of its own.
  EXPECT_EQ(entered.entry, output + steps.unpack_result);
  EXPECT_EQ(console(r.firmware), "");
  EXPECT_EQ(steps.initrd_image, &r.loaded_image);
  EXPECT_EQ(steps.initrd_soft_limit, 0x7FFFFFFFu);
  EXPECT_EQ(steps.initrd_hard_limit, 0xFFFFFFFFu);
  EXPECT_EQ(steps.graphics_screen, &params->screen_info);

  // Handed on and kept: the block, the command line, the placed kernel.
  EXPECT_TRUE(r.firmware.page_releases().empty());
  // The one pool block is the converted command line; the boot block and the kernel are pages and
  // do not count here.
  EXPECT_EQ(r.firmware.live_pool_allocations(), 1u);
}

// These cases stop before the options are parsed, and the common efi_stub_entry() message is
// absent. The setups are lambdas without captures, since they are stored as plain function
// pointers and reach the fakes through the rig.
TEST(PeImageEntry, FailuresExitWithTheirStatusAndAtMostTheirOwnMessage) {
  struct failure_case {
    const char* name;
    void (*setup)(rig&);
    EFI_STATUS status;
    const char* console;
  };
  const failure_case cases[] = {
      {"system-table signature", [](rig& r) { r.firmware.system_table().Hdr.Signature ^= 1; }, EFI_INVALID_PARAMETER,
       ""},
      {"loaded-image protocol", [](rig& r) { r.firmware.fail(firmware_service::handle_protocol, EFI_UNSUPPORTED); },
       EFI_UNSUPPORTED, "EFI stub: ERROR: Failed to get handle for LOADED_IMAGE_PROTOCOL\r\n"},
      {"page for the block", [](rig& r) { r.firmware.fail(firmware_service::allocate_pages, EFI_NOT_FOUND); },
       EFI_NOT_FOUND, ""},
      {"command line not converted", [](rig&) { steps.converted_cmdline.reset(); }, EFI_OUT_OF_RESOURCES, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig r;
    c.setup(r);
    outcome result = r.run_pe();
    ASSERT_TRUE(std::holds_alternative<firmware_exit>(result));
    const auto& exit = std::get<firmware_exit>(result);
    EXPECT_EQ(exit.status, c.status);
    EXPECT_EQ(exit.image, image_handle);
    EXPECT_EQ(exit.exit_data_size, 0u);
    EXPECT_EQ(exit.exit_data, nullptr);
    EXPECT_EQ(console(r.firmware), c.console);
    // The zero area is cleared even when the signature is wrong, so that step comes before the
    // first check.
    EXPECT_EQ(zero_area_clears, 1u);
    EXPECT_EQ(std::count(steps.log.begin(), steps.log.end(), "parse_stub_options"), 0);
  }
}

// Conversion runs after the block's page is allocated, so its failure has that page to return; it
// leaves no pool memory either.
TEST(PeImageEntry, AFailedConversionGivesTheBlockPageBack) {
  rig r;
  steps.converted_cmdline.reset();
  r.run_pe();
  ASSERT_EQ(r.firmware.page_requests().size(), 1u);
  ASSERT_EQ(r.firmware.page_releases().size(), 1u);
  EXPECT_EQ(r.firmware.page_releases()[0].pages, 1u);
  EXPECT_NE(r.firmware.page_releases()[0].address, 0u);
  EXPECT_EQ(r.firmware.live_pool_allocations(), 0u);
}

// One boot with a given command line and firmware identity. The two flags can differ: a mem=
// option lets the random values be fetched but then keeps them from the placement, while nokaslr
// skips the fetch.
struct placement_case {
  const char* name;
  std::string cmdline;
  std::u16string vendor;
  u32 revision;
  bool randomised;  // a non-zero seed reached the placement
  bool asked_for_randomness;
  const char* message;  // expected in the console, or null for none
  friend void PrintTo(const placement_case& c, std::ostream* os) { *os << c.name; }
};

class Placement : public ::testing::TestWithParam<placement_case> {};

TEST_P(Placement, SeedSourcesAndWhatTurnsRandomisationOff) {
  const placement_case& c = GetParam();
  rig r;
  stub_message_level = 10;  // shows the debug message too
  steps.converted_cmdline = c.cmdline;
  std::u16string vendor = c.vendor;
  // The table keeps a bare pointer, so the string has to outlive the run.
  r.firmware.system_table().FirmwareVendor = vendor.c_str();
  r.firmware.system_table().Hdr.Revision = c.revision;
  // A seed whose slot is well past the first one.
  steps.firmware_random = 0x0123456780000000;
  steps.boot_random_value = 0x00000001;

  outcome result = r.run_pe();
  ASSERT_TRUE(std::holds_alternative<kernel_entered>(result)) << console(r.firmware);
  const boot_params* params = std::get<kernel_entered>(result).params;
  const bool asked = std::count(steps.log.begin(), steps.log.end(), "read_firmware_random") == 1;
  EXPECT_EQ(asked, c.asked_for_randomness);
  EXPECT_EQ(std::count(steps.log.begin(), steps.log.end(), "boot_random"), asked ? 1 : 0);
  // The flag follows whether randomness was asked for, not where the kernel landed: with mem= it
  // is set although the kernel sits at 16 MiB.
  EXPECT_EQ(params->protocol_header.load_flags & load_flag_random_placement, asked ? load_flag_random_placement : 0);
  // 16 MiB is the first slot and the one used when no seed reaches the placement.
  EXPECT_EQ(r.placement() != 16 * MiB, c.randomised) << std::hex << r.placement();

  const std::string text = console(r.firmware);
  if (c.message != nullptr) {
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
  // Counts lines, so a second reason that also printed would be caught, as in the row with both
  // the AMI quirk and mem=.
  const size_t disabling = std::count(text.begin(), text.end(), '\n');
  EXPECT_EQ(disabling, c.message != nullptr ? 1u : 0u) << text;
}

const std::u16string edk = u"EDK II";
const std::u16string ami = u"American Megatrends";
// The major version is in the upper 16 bits and the minor in the lower, so 2.10 is 0x0002000A and
// 0x0001000A below is 1.10.
constexpr u32 uefi_2_0 = 0x00020000;
constexpr u32 uefi_2_10 = 0x0002000A;
constexpr char mem_message[] = "EFI stub: mem= detected on the kernel command line - disabling physical KASLR\r\n";
constexpr char ami_message[] = "EFI stub: DEBUG: AMI firmware v2.0 or older detected - disabling physical KASLR\r\n";

// An option counts at the start of the line or after white space. In "xmem=1 mem=256M" the search
// has to go on past the glued match to find the second, while in "x=mem=1" nothing counts. The AMI
// quirk needs the exact vendor name, neither longer nor shorter, and revision 2.0 or older. With
// both the quirk and mem= present, the quirk's message is the one printed.
INSTANTIATE_TEST_SUITE_P(
    EfiStubEntry, Placement,
    ::testing::Values(
        placement_case{"randomised", "console=ttyS0", edk, uefi_2_0, true, true, nullptr},
        placement_case{"nokaslr", "console=ttyS0 nokaslr", edk, uefi_2_0, false, false, nullptr},
        placement_case{"mem after a space", "console=ttyS0 mem=512M", edk, uefi_2_10, false, true, mem_message},
        placement_case{"glued mem, then one after a space", "xmem=1 mem=256M", edk, uefi_2_10, false, true,
                       mem_message},
        placement_case{"two glued mems, then one at the start of a later word", "xmem=1 amem=2\tmem=256M", edk,
                       uefi_2_10, false, true, mem_message},
        placement_case{"only glued mems", "xmem=1G ymem=2G", edk, uefi_2_10, true, true, nullptr},
        placement_case{"glued mem, later row counts", "xmem=1G memmap=64M$1G", edk, uefi_2_10, false, true,
                       "EFI stub: memmap= detected on the kernel command line - disabling physical KASLR\r\n"},
        placement_case{"hugepages at the start", "hugepages=16", edk, uefi_2_10, false, true,
                       "EFI stub: hugepages= detected on the kernel command line - disabling physical KASLR\r\n"},
        placement_case{"efi_fake_mem after a tab", "quiet\tefi_fake_mem=1G@4G:0x10000", edk, uefi_2_10, false, true,
                       "EFI stub: efi_fake_mem= detected on the kernel command line - disabling physical KASLR\r\n"},
        placement_case{"mem inside a value", "x=mem=1", edk, uefi_2_10, true, true, nullptr},
        placement_case{"AMI 2.0", "console=ttyS0", ami, uefi_2_0, false, true, ami_message},
        placement_case{"AMI older than 2.0", "console=ttyS0", ami, 0x0001000A, false, true, ami_message},
        placement_case{"AMI 2.10", "console=ttyS0", ami, uefi_2_10, true, true, nullptr},
        placement_case{"AMI name continued", "console=ttyS0", u"American Megatrends Inc.", uefi_2_0, true, true,
                       nullptr},
        placement_case{"AMI name cut short", "console=ttyS0", u"American Megatrend", uefi_2_0, true, true, nullptr},
        placement_case{"AMI quirk and mem: only the quirk speaks", "mem=1G", ami, uefi_2_0, false, true,
                       ami_message}),
    [](const auto& info) {
      // Test names may hold just letters, digits and underscores, so "AMI 2.0" becomes AMI_2_0;
      // two names must not end up alike. The cast keeps isalnum from getting a negative value.
      std::string name;
      for (char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// Messages run from the inside out: the step's own, then the one for decompression where it
// applies, then the common one.
TEST(EfiStubEntry, FailuresPrintTheStepsMessageThenTheCommonOneAndExit) {
  struct failure_case {
    const char* name;
    void (*setup)(rig&);
    EFI_STATUS status;
    std::vector<std::string> messages;
    const char* last_step;
  };
  const std::string failed = "EFI stub: ERROR: efi_stub_entry() failed!\r\n";
  const std::string decompress = "EFI stub: ERROR: Failed to decompress kernel\r\n";
  const failure_case cases[] = {
      {"options", [](rig&) { steps.parse_status = EFI_OUT_OF_RESOURCES; }, EFI_OUT_OF_RESOURCES,
       {"EFI stub: ERROR: Failed to parse options\r\n", failed}, "parse_stub_options"},
      {"placement: no slot between 16 and 512 MiB",
       [](rig& r) {
         // Leaves just the arena, which lies above the 512 MiB limit for the kernel but still
         // serves the block's page.
         r.firmware.set_memory_map({{EfiConventionalMemory, fake_firmware::arena_base,
                                     fake_firmware::arena_size / efi_page_size}});
       },
       EFI_NOT_FOUND, {decompress, failed}, "boot_random"},
      {"decoder", [](rig&) { steps.decoder_message = "Input is corrupt"; }, EFI_LOAD_ERROR,
       {"EFI stub: WARNING: Decompression failed: Input is corrupt\r\n", decompress, failed}, "unpack_kernel"},
      {"initial RAM disk", [](rig&) { steps.initrd_status = EFI_DEVICE_ERROR; }, EFI_DEVICE_ERROR, {failed},
       "locate_and_load_initrd"},
      {"exit_boot", [](rig&) { steps.exit_boot_status = EFI_INVALID_PARAMETER; }, EFI_INVALID_PARAMETER,
       {"EFI stub: ERROR: exit_boot() failed!\r\n", failed}, "exit_boot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig r;
    c.setup(r);
    outcome result = r.run_pe();
    ASSERT_TRUE(std::holds_alternative<firmware_exit>(result));
    EXPECT_EQ(std::get<firmware_exit>(result).status, c.status);
    EXPECT_EQ(std::get<firmware_exit>(result).image, image_handle);
    const std::string text = console(r.firmware);
    std::string all;
    for (const auto& m : c.messages) all += m;
    EXPECT_EQ(text, all);
    // Guards the index below, which would wrap around on a shorter log. The last entry is Exit, so
    // the failing step is the one before it.
    ASSERT_GE(steps.log.size(), 2u);
    EXPECT_EQ(steps.log[steps.log.size() - 2], c.last_step);
    EXPECT_EQ(steps.log.back(), "Exit");
    // The block and the command line stay with the kernel proper's things.
    EXPECT_EQ(r.firmware.live_pool_allocations(), 1u);
    // A decoder failure does release pages, those of the placement, so the check is for the
    // block's address and not for an empty list.
    for (const auto& release : r.firmware.page_releases())
      EXPECT_NE(release.address, reinterpret_cast<u32>(current_boot_params)) << "the block was given back";
  }
}

// The decoder case releases the full 4102 pages at the placed address; once the kernel is
// unpacked, a failing exit_boot leaves it in place.
TEST(EfiStubEntry, OnlyADecoderFailureGivesThePlacementBack) {
  for (bool decoder_fails : {true, false}) {
    SCOPED_TRACE(decoder_fails ? "decoder fails" : "exit_boot fails");
    rig r;
    if (decoder_fails) steps.decoder_message = "Input is corrupt";
    else steps.exit_boot_status = EFI_DEVICE_ERROR;
    r.run_pe();
    const u32 output = r.placement();
    ASSERT_NE(output, 0u);
    if (decoder_fails) {
      ASSERT_EQ(r.firmware.page_releases().size(), 1u);
      EXPECT_EQ(r.firmware.page_releases()[0].address, output);
      EXPECT_EQ(r.firmware.page_releases()[0].pages, placement_pages);
    } else {
      EXPECT_TRUE(r.firmware.page_releases().empty());
    }
  }
}

// Enters efi_stub_entry directly with a block of the test's own. The block is recorded before the
// signature is checked, which is why current_boot_params is set although no step ran.
TEST(EfiStubEntry, ABadSignatureExitsAtOnceWithNothingPrinted) {
  rig r;
  boot_params loader_block{};
  r.firmware.system_table().Hdr.Signature = 0;
  outcome result = r.run([&] { efi_stub_entry(image_handle, &r.firmware.system_table(), &loader_block); });
  ASSERT_TRUE(std::holds_alternative<firmware_exit>(result));
  EXPECT_EQ(std::get<firmware_exit>(result).status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(steps.log, std::vector<std::string>{"Exit"});
  EXPECT_EQ(console(r.firmware), "");
  EXPECT_EQ(current_boot_params, &loader_block) << "the block is recorded first";
}

TEST(EfiStubEntry, TheKernelTextIsMadeExecutableThroughTheFirmwaresService) {
  rig r;
  fake_memory_attribute attribute;
  r.firmware.offer_protocol(EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID, attribute.interface());
  outcome result = r.run_pe();
  ASSERT_TRUE(std::holds_alternative<kernel_entered>(result)) << console(r.firmware);
  const u32 output = r.placement();
  // Read-only is set before execute-never is cleared, so the range is not writable by the time it
  // can be executed. Just the first 0x90F000 bytes are covered, not the whole placement.
  EXPECT_EQ(attribute.calls, (std::vector<testing::attribute_call>{{"Set", output, 0x90F000, EFI_MEMORY_RO},
                                                                   {"Clear", output, 0x90F000, EFI_MEMORY_XP}}));
}

// Unlike the decoder failure above, no pages are released here, though the same decompression
// message is printed.
TEST(EfiStubEntry, ARefusedTextProtectionFailsTheBootAndKeepsThePlacedKernel) {
  rig r;
  fake_memory_attribute refusing;
  refusing.set_status = EFI_ACCESS_DENIED;
  r.firmware.offer_protocol(EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID, refusing.interface());
  outcome result = r.run_pe();
  ASSERT_TRUE(std::holds_alternative<firmware_exit>(result));
  EXPECT_EQ(std::get<firmware_exit>(result).status, EFI_ACCESS_DENIED);
  EXPECT_EQ(console(r.firmware),
            "EFI stub: WARNING: Failed to set EFI_MEMORY_RO attribute\r\n"
            "EFI stub: ERROR: Failed to decompress kernel\r\n"
            "EFI stub: ERROR: efi_stub_entry() failed!\r\n");
  EXPECT_TRUE(r.firmware.page_releases().empty()) << "the placed kernel stays";
}

TEST(EfiStubEntry, ADxeServicesTableCountsOnlyWithItsSignature) {
  for (bool valid : {true, false}) {
    SCOPED_TRACE(valid ? "valid" : "invalid signature");
    rig r;
    fake_dxe_services dxe;
    // One non-executable space from 0 to 512 MiB, so it holds the kernel in whichever slot is
    // chosen.
    dxe.spaces = {{0, 0x20000000, EfiGcdMemoryTypeSystemMemory, EFI_MEMORY_XP}};
    if (!valid) dxe.table()->Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
    r.firmware.add_config_table(DXE_SERVICES_TABLE_GUID, dxe.table());
    outcome result = r.run_pe();
    ASSERT_TRUE(std::holds_alternative<kernel_entered>(result)) << console(r.firmware);
    if (valid) {
      EXPECT_EQ(dxe_services, dxe.table());
      ASSERT_EQ(dxe.calls.size(), 2u);
      // EFI_MEMORY_WB alone has no execute-never bit, so setting it lifts the one the space
      // started with.
      EXPECT_EQ(dxe.calls[1], (testing::attribute_call{"SetMemorySpaceAttributes", r.placement(), 0x90F000,
                                                       EFI_MEMORY_WB}));
      EXPECT_EQ(console(r.firmware), "");
    } else {
      EXPECT_EQ(dxe_services, nullptr);
      EXPECT_TRUE(dxe.calls.empty());
      EXPECT_EQ(console(r.firmware), "EFI stub: WARNING: Ignoring DXE services table: invalid signature\r\n");
    }
  }
}

// A loader's block as the hand-over protocol has it.
struct loader_block {
  loader_block() {
    params.protocol_header.header_magic = protocol_header_magic;
    params.protocol_header.loader_type = 0x72;
    // Points into this same object, so a loader_block must not be copied or moved once built.
    params.protocol_header.command_line_address = reinterpret_cast<u32>(cmdline);
    params.protocol_header.initrd_address = 0x7F00000;
    params.protocol_header.initrd_size = 0x40000;
    params.protocol_header.setup_data_head = 0x9A000;
  }
  boot_params params{};
  char cmdline[32] = "BOOT_IMAGE=/vmlinuz nokaslr";
};

TEST(HandoverEntry, TheLoadersBlockIsKeptAndOnlyNamedFieldsChange) {
  for (u8 loader_state : {secure_boot_enabled, secure_boot_not_determined}) {
    SCOPED_TRACE(loader_state);
    rig r;
    loader_block loader;
    loader.params.secure_boot_state = loader_state;
    boot_params before = loader.params;
    outcome result = r.run_handover(&loader.params);
    ASSERT_TRUE(std::holds_alternative<kernel_entered>(result)) << console(r.firmware);
    EXPECT_EQ(std::get<kernel_entered>(result).params, &loader.params);
    EXPECT_EQ(zero_area_clears, 1u);
    // The hand-over path does not record a loaded image, so the initial RAM disk step gets a null
    // one.
    EXPECT_EQ(stub_loaded_image, nullptr);
    EXPECT_TRUE(r.firmware.page_requests().size() == 1u) << "only the placement is allocated";
    EXPECT_EQ(steps.parsed_cmdline, "BOOT_IMAGE=/vmlinuz nokaslr");
    EXPECT_EQ(std::count(steps.log.begin(), steps.log.end(), "convert_load_options_to_cmdline"), 0);
    EXPECT_EQ(r.placement(), 16 * MiB) << "nokaslr from the loader's line";

    if (loader_state == secure_boot_not_determined) before.secure_boot_state = secure_boot_disabled;
    // A state the loader has already determined is kept and not queried again.
    EXPECT_EQ(std::count(steps.log.begin(), steps.log.end(), "query_secure_boot_mode"),
              loader_state == secure_boot_not_determined ? 1 : 0);
    // Holds because of nokaslr: without it load_flag_random_placement would be added to
    // load_flags, as the last test shows.
    EXPECT_EQ(std::memcmp(&loader.params, &before, sizeof before), 0) << "fields beyond the named ones changed";
  }
}

TEST(EfiStubEntry, AnInitialRamDiskRecordFillsTheFourFieldsUnlessItIsEmpty) {
  for (u32 size : {0x2A0000u, 0u}) {
    SCOPED_TRACE(size);
    rig r;
    loader_block loader;
    loader.params.initrd_address_high = 0x55;
    loader.params.initrd_size_high = 0x66;
    steps.initrd_size = size;
    loader.params.protocol_header.initrd_max_address = 0x37FFFFFF;
    outcome result = r.run_handover(&loader.params);
    ASSERT_TRUE(std::holds_alternative<kernel_entered>(result)) << console(r.firmware);
    EXPECT_EQ(steps.initrd_image, nullptr);
    EXPECT_EQ(steps.initrd_soft_limit, 0x37FFFFFFu) << "the loader's limit";
    const protocol_header& h = loader.params.protocol_header;
    // A record of size 0 counts as none at all: the loader's own disk, upper halves included,
    // stays described in the block.
    if (size != 0) {
      EXPECT_EQ(h.initrd_address, steps.initrd_base);
      EXPECT_EQ(h.initrd_size, size);
      EXPECT_EQ(loader.params.initrd_address_high, 0u);
      EXPECT_EQ(loader.params.initrd_size_high, 0u);
    } else {
      EXPECT_EQ(h.initrd_address, 0x7F00000u);
      EXPECT_EQ(h.initrd_size, 0x40000u);
      EXPECT_EQ(loader.params.initrd_address_high, 0x55u);
      EXPECT_EQ(loader.params.initrd_size_high, 0x66u);
    }
  }
}

TEST(HandoverEntry, ABlockWithoutCommandLineParsesNothingAndFindsNoOverride) {
  rig r;
  loader_block loader;
  loader.params.protocol_header.command_line_address = 0;
  outcome result = r.run_handover(&loader.params);
  ASSERT_TRUE(std::holds_alternative<kernel_entered>(result)) << console(r.firmware);
  EXPECT_FALSE(steps.parsed_cmdline.has_value());
  EXPECT_EQ(placement_override_option, nullptr);
  // With no line there is no nokaslr either, so randomisation stays on.
  EXPECT_EQ(loader.params.protocol_header.load_flags & load_flag_random_placement, load_flag_random_placement);
}

}  // namespace
}  // namespace boot
