#include <boot/efi/console.h>
#include <boot/efi/stub_options.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_firmware.h"
#include "fake_video_option.h"

namespace boot {
namespace {

using testing::fake_firmware;
using testing::firmware_service;
using testing::video_options;

class StubOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    stub_options = {};
    video_options.clear();
  }
  void TearDown() override { stub_message_level = 7; }
  fake_firmware firmware;
};

struct options_case {
  std::string line;
  bool nokaslr;
  bool nochunk;
  bool noinitrd;
  bool disable_early_pci_dma;
  s32 level;
  std::vector<std::string> video;
};

TEST_F(StubOptions, Table) {
  const options_case cases[] = {
      {"", false, false, false, false, 7, {}},
      {"root=/dev/sda1 ro", false, false, false, false, 7, {}},
      {"nokaslr", true, false, false, false, 7, {}},
      {"nokaslr=0", true, false, false, false, 7, {}},
      {" \t nokaslr", true, false, false, false, 7, {}},
      {"\"nokaslr\"", true, false, false, false, 7, {}},
      {"xnokaslr nokaslrx", false, false, false, false, 7, {}},
      {"-- nokaslr", false, false, false, false, 7, {}},
      {"quiet -- noinitrd", false, false, false, false, 4, {}},
      {"--=1 nokaslr", true, false, false, false, 7, {}},
      {"quiet", false, false, false, false, 4, {}},
      {"quiet=no", false, false, false, false, 4, {}},
      {"efi=debug quiet", false, false, false, false, 4, {}},
      {"quiet efi=debug", false, false, false, false, 10, {}},
      {"noinitrd", false, false, true, false, 7, {}},
      {"efi=nochunk", false, true, false, false, 7, {}},
      {"efi=nochunk efi=debug", false, false, false, false, 10, {}},
      {"efi=debug,nochunk", false, true, false, false, 10, {}},
      {"efi=\"debug,nochunk\"", false, true, false, false, 10, {}},
      {"efi=nochunks,xnochunk", false, false, false, false, 7, {}},
      {"efi=disable_early_pci_dma", false, false, false, true, 7, {}},
      {"efi=disable_early_pci_dma efi=nochunk", false, true, false, true, 7, {}},
      {"efi=disable_early_pci_dma,no_disable_early_pci_dma", false, false, false, false, 7, {}},
      {"efi=no_disable_early_pci_dma,disable_early_pci_dma", false, false, false, false, 7, {}},
      {"efi=disable_early_pci_dma efi=no_disable_early_pci_dma", false, false, false, false, 7, {}},
      {"efi", false, false, false, false, 7, {}},
      {"efi=nochunk efi", false, true, false, false, 7, {}},
      {"efi=nochunk efi=", false, false, false, false, 7, {}},
      {"video=vesafb:x", false, false, false, false, 7, {}},
      {"video", false, false, false, false, 7, {}},
      {"video=efifb:list", false, false, false, false, 7, {"list"}},
      {"video=efifb: video=efifb:1024x768,mode=2", false, false, false, false, 7, {"", "1024x768,mode=2"}},
      {"nokaslr noinitrd efi=nochunk,disable_early_pci_dma,debug quiet", true, true, true, true, 4, {}},
  };
  for (const auto& c : cases) {
    SetUp();
    stub_message_level = 7;
    std::string line = c.line;
    EXPECT_EQ(parse_stub_options(line.c_str()), EFI_SUCCESS) << c.line;
    EXPECT_EQ(stub_options.nokaslr, c.nokaslr) << c.line;
    EXPECT_EQ(stub_options.nochunk, c.nochunk) << c.line;
    EXPECT_EQ(stub_options.noinitrd, c.noinitrd) << c.line;
    EXPECT_EQ(stub_options.disable_early_pci_dma, c.disable_early_pci_dma) << c.line;
    EXPECT_EQ(stub_message_level, c.level) << c.line;
    EXPECT_EQ(video_options, c.video) << c.line;
    EXPECT_EQ(line, c.line) << "the command line itself is not changed";
  }
  EXPECT_EQ(firmware.live_pool_allocations(), 0u);
}

TEST_F(StubOptions, OnlyTheFirst2047BytesAreParsed) {
  std::string fits = std::string(2039, 'x') + " nokaslr";
  ASSERT_EQ(fits.size(), 2047u);
  EXPECT_EQ(parse_stub_options(fits.c_str()), EFI_SUCCESS);
  EXPECT_TRUE(stub_options.nokaslr);
  EXPECT_EQ(firmware.pool_requests().back(), (testing::pool_request{EfiLoaderData, 2048}));

  stub_options = {};
  std::string cut = std::string(2040, 'x') + " nokaslr" + std::string(952, ' ');
  ASSERT_EQ(cut.size(), 3000u);
  EXPECT_EQ(parse_stub_options(cut.c_str()), EFI_SUCCESS);
  EXPECT_FALSE(stub_options.nokaslr);
  EXPECT_EQ(firmware.pool_requests().back(), (testing::pool_request{EfiLoaderData, 2048}));
  EXPECT_EQ(firmware.live_pool_allocations(), 0u);
}

TEST_F(StubOptions, NullLineSetsNothing) {
  EXPECT_EQ(parse_stub_options(nullptr), EFI_SUCCESS);
  EXPECT_EQ(firmware.total_calls(), 0u);
  EXPECT_FALSE(stub_options.nokaslr || stub_options.nochunk || stub_options.noinitrd ||
               stub_options.disable_early_pci_dma);
}

TEST_F(StubOptions, PoolFailureSetsNothing) {
  firmware.fail(firmware_service::allocate_pool, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(parse_stub_options("nokaslr quiet noinitrd video=efifb:x"), EFI_OUT_OF_RESOURCES);
  EXPECT_FALSE(stub_options.nokaslr || stub_options.noinitrd);
  EXPECT_EQ(stub_message_level, 7);
  EXPECT_TRUE(video_options.empty());
}

}  // namespace
}  // namespace boot
