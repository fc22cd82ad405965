#include <boot/efi/console.h>
#include <boot/efi/initrd.h>
#include <boot/efi/load_options.h>
#include <boot/efi/stub_options.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_file_system.h"
#include "fake_firmware.h"
#include "fake_load_file2.h"
#include "fake_measure.h"
#include "load_option_builder.h"

namespace boot {
namespace {

using testing::fake_file_system;
using testing::fake_firmware;
using testing::fake_load_file2;
using testing::firmware_service;
using testing::measurements;
using testing::utf16_bytes;

constexpr u32 soft_limit = 0x7FFFFFFF;
constexpr u32 hard_limit = 0xFFFFFFFF;
constexpr CHAR16 option[] = u"initrd=";
constexpr u32 option_bytes = 14;

std::vector<u8> pattern(u32 size, u8 seed) {
  std::vector<u8> v(size);
  for (u32 i = 0; i < size; ++i) v[i] = static_cast<u8>(seed + i * 7 + (i >> 8));
  return v;
}

std::vector<u8> at(u32 address, u32 size) {
  const u8* p = reinterpret_cast<const u8*>(uintptr_t{address});
  return {p, p + size};
}

std::vector<u8> joined(std::initializer_list<std::vector<u8>> parts) {
  std::vector<u8> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// One boot's firmware: a LOAD_FILE2 handle (not offered until asked), the
// image's load options and, once files() is called, its volume.
struct initrd_world {
  initrd_world() {
    stub_options = {};
    measurements = {};
    unwrap_warned = {};
    image.DeviceHandle = &image;
  }

  void set_options(const std::u16string& text) { set_option_bytes(utf16_bytes(text)); }
  void set_option_bytes(std::vector<u8> bytes) {
    options = std::move(bytes);
    image.LoadOptions = options.empty() ? nullptr : options.data();
    image.LoadOptionsSize = static_cast<u32>(options.size());
  }
  fake_file_system& files() {
    if (!volume) volume = std::make_unique<fake_file_system>(firmware);
    return *volume;
  }

  const initrd_table* installed_table() const {
    for (const auto& t : firmware.config_tables()) {
      if (t.VendorGuid == ORVIK_EFI_INITRD_MEDIA_GUID) return static_cast<const initrd_table*>(t.VendorTable);
    }
    return nullptr;
  }

  // Everything allocated as loader data was given back.
  bool pages_all_released() const {
    for (const auto& r : firmware.memory_map()) {
      if (r.type == EfiLoaderData) return false;
    }
    return true;
  }

  EFI_STATUS locate(initrd_table** table, bool with_image = true) {
    return locate_and_load_initrd(with_image ? &image : nullptr, soft_limit, hard_limit, table);
  }

  EFI_STATUS load_files(u32* address, u32* size, u32 soft = soft_limit) {
    return load_files_from_cmdline(&image, option, option_bytes, soft, hard_limit, address, size);
  }

  fake_firmware firmware;
  fake_load_file2 load_file2{firmware};
  EFI_LOADED_IMAGE_PROTOCOL image{};
  std::vector<u8> options;
  std::unique_ptr<fake_file_system> volume;
};

const std::u16string loaded_by_path = u"EFI stub: Loaded initrd from ORVIK_EFI_INITRD_MEDIA_GUID device path\r\n";
const std::u16string loaded_from_files = u"EFI stub: Loaded initrd from command line option\r\n";

std::u16string failed(EFI_STATUS status) {
  char text[64];
  std::snprintf(text, sizeof(text), "EFI stub: ERROR: Failed to load initrd: 0x%x\r\n", status);
  std::u16string out;
  for (const char* p = text; *p != 0; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

TEST(Initrd, NoinitrdProbesNothing) {
  initrd_world w;
  stub_options.noinitrd = true;
  w.load_file2.offer(pattern(100, 1));
  w.set_options(u"initrd=a.img");
  w.files().add_file(u"a.img", pattern(10, 2));
  initrd_table* table = reinterpret_cast<initrd_table*>(0x1234);
  EXPECT_EQ(w.locate(&table), EFI_SUCCESS);
  EXPECT_EQ(table, reinterpret_cast<initrd_table*>(0x1234));
  EXPECT_TRUE(w.load_file2.located_paths().empty());
  EXPECT_TRUE(w.files().opened().empty());
  EXPECT_EQ(w.firmware.total_calls(), 0u);
  EXPECT_TRUE(w.firmware.console_text().empty());
}

TEST(Initrd, FromLoadFile2BelowTheHardLimitAndMeasured) {
  initrd_world w;
  std::vector<u8> data = pattern(5000, 3);
  w.load_file2.offer(data);
  w.set_options(u"initrd=a.img");
  w.files().add_file(u"a.img", pattern(10, 2));
  initrd_table* table = nullptr;
  ASSERT_EQ(w.locate(&table), EFI_SUCCESS);

  const std::vector<u8> media_path = {0x04, 0x03, 0x14, 0x00, 0x27, 0xe4, 0x68, 0x55, 0xfc, 0x68, 0x3d, 0x4f,
                                      0xac, 0x74, 0xca, 0x55, 0x52, 0x31, 0xcc, 0x68, 0x7f, 0xff, 0x04, 0x00};
  ASSERT_EQ(w.load_file2.located_paths().size(), 1u);
  EXPECT_EQ(w.load_file2.located_paths()[0], media_path);
  ASSERT_EQ(w.load_file2.calls().size(), 2u);
  for (const auto& call : w.load_file2.calls()) {
    EXPECT_EQ(call.file_path, w.load_file2.remaining_path());
    EXPECT_FALSE(call.boot_policy);
  }
  EXPECT_EQ(w.load_file2.calls()[0].size_in, 0u);
  EXPECT_FALSE(w.load_file2.calls()[0].buffer_given);
  EXPECT_EQ(w.load_file2.calls()[1].size_in, 5000u);
  ASSERT_EQ(w.firmware.page_requests().size(), 1u);
  EXPECT_EQ(w.firmware.page_requests()[0].address, hard_limit);
  EXPECT_EQ(w.firmware.page_requests()[0].pages, 2u);

  ASSERT_NE(table, nullptr);
  EXPECT_EQ(w.installed_table(), table);
  EXPECT_EQ(w.firmware.pool_requests().back(), (testing::pool_request{EfiLoaderData, 8}));
  EXPECT_EQ(table->size, 5000u);
  EXPECT_EQ(at(table->base, 5000), data);
  EXPECT_EQ(measurements.requests, (std::vector<testing::measurement>{{table->base, 5000, 0}}));
  EXPECT_EQ(w.firmware.console_text(), loaded_by_path + u"EFI stub: Measured initrd data into PCR 9\r\n");
  EXPECT_TRUE(w.files().opened().empty()) << "the files are not looked at";
}

TEST(Initrd, FailedMeasurementIsPassedOver) {
  for (EFI_STATUS result : {EFI_UNSUPPORTED, EFI_DEVICE_ERROR}) {
    initrd_world w;
    measurements.result = result;
    w.load_file2.offer(pattern(10, 3));
    initrd_table* table = nullptr;
    EXPECT_EQ(w.locate(&table), EFI_SUCCESS);
    EXPECT_NE(table, nullptr);
    EXPECT_EQ(measurements.requests.size(), 1u);
    EXPECT_EQ(w.firmware.console_text(), loaded_by_path);
  }
}

struct load_file2_case {
  const char* label;
  EFI_STATUS probe_status;
  bool probe_reports_zero;
  EFI_STATUS load_status;
  EFI_STATUS handle_failure;  // 0: none
  EFI_STATUS pages_failure;   // 0: none
  EFI_STATUS result;
  bool from_files;
};

TEST(Initrd, LoadFile2Failures) {
  const load_file2_case cases[] = {
      {"probe answers success with size 0", EFI_SUCCESS, true, EFI_SUCCESS, 0, 0, EFI_LOAD_ERROR, false},
      {"probe answers a device error", EFI_DEVICE_ERROR, false, EFI_SUCCESS, 0, 0, EFI_LOAD_ERROR, false},
      {"loading fails", EFI_BUFFER_TOO_SMALL, false, EFI_DEVICE_ERROR, 0, 0, EFI_LOAD_ERROR, false},
      {"protocol fails", EFI_BUFFER_TOO_SMALL, false, EFI_SUCCESS, EFI_DEVICE_ERROR, 0, EFI_DEVICE_ERROR, false},
      {"protocol not found", EFI_BUFFER_TOO_SMALL, false, EFI_SUCCESS, EFI_NOT_FOUND, 0, EFI_SUCCESS, true},
      {"no pages", EFI_BUFFER_TOO_SMALL, false, EFI_SUCCESS, 0, EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES, false},
      {"pages not found", EFI_BUFFER_TOO_SMALL, false, EFI_SUCCESS, 0, EFI_NOT_FOUND, EFI_NOT_FOUND, false},
      {"pages refused otherwise", EFI_BUFFER_TOO_SMALL, false, EFI_SUCCESS, 0, EFI_INVALID_PARAMETER,
       EFI_INVALID_PARAMETER, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    initrd_world w;
    w.load_file2.offer(pattern(300, 5));
    w.load_file2.probe_status = c.probe_status;
    w.load_file2.probe_reports_zero = c.probe_reports_zero;
    w.load_file2.load_status = c.load_status;
    if (c.handle_failure != 0) w.firmware.fail(firmware_service::handle_protocol, c.handle_failure);
    if (c.pages_failure != 0) w.firmware.fail(firmware_service::allocate_pages, c.pages_failure);
    w.set_options(u"initrd=f");
    w.files().add_file(u"f", pattern(20, 9));

    initrd_table* table = nullptr;
    EXPECT_EQ(w.locate(&table), c.result);
    EXPECT_TRUE(measurements.requests.empty());
    if (c.from_files) {
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(at(table->base, table->size), pattern(20, 9));
      EXPECT_EQ(w.firmware.console_text(), loaded_from_files);
    } else {
      EXPECT_EQ(table, nullptr);
      EXPECT_EQ(w.installed_table(), nullptr);
      EXPECT_TRUE(w.pages_all_released());
      EXPECT_TRUE(w.files().opened().empty());
      EXPECT_EQ(w.firmware.console_text(), failed(c.result));
    }
  }
}

// The load may answer a size other than the one the pages were allocated
// for: a smaller one is the disk, a larger one cannot be.
TEST(Initrd, TheLoadedSizeMustFitThePages) {
  struct size_case {
    const char* label;
    UINTN loaded;
    EFI_STATUS result;
  };
  const size_case cases[] = {
      {"one byte short", 4999, EFI_SUCCESS},
      {"one byte beyond", 5001, EFI_LOAD_ERROR},
      {"within the last page's slack, still beyond", 8192, EFI_LOAD_ERROR},
      {"a page beyond", 9000, EFI_LOAD_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    initrd_world w;
    w.load_file2.offer(pattern(5000, 3));
    w.load_file2.loaded_size = c.loaded;
    w.set_options(u"initrd=f");
    w.files().add_file(u"f", pattern(20, 9));
    initrd_table* table = nullptr;
    EXPECT_EQ(w.locate(&table), c.result);
    EXPECT_TRUE(w.files().opened().empty());
    if (c.result == EFI_SUCCESS) {
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(table->size, c.loaded);
      EXPECT_EQ(measurements.requests, (std::vector<testing::measurement>{{table->base, 4999, 0}}));
      continue;
    }
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(w.installed_table(), nullptr);
    EXPECT_TRUE(w.pages_all_released());
    EXPECT_TRUE(measurements.requests.empty());
    EXPECT_EQ(w.firmware.console_text(), failed(EFI_LOAD_ERROR));
  }
}

struct publish_case {
  const char* label;
  firmware_service service;
  bool from_files;
};

TEST(Initrd, PublishingFailuresGiveEverythingBack) {
  const publish_case cases[] = {
      {"table pool, LOAD_FILE2", firmware_service::allocate_pool, false},
      {"installation, LOAD_FILE2", firmware_service::install_configuration_table, false},
      {"table pool, files", firmware_service::allocate_pool, true},
      {"installation, files", firmware_service::install_configuration_table, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    initrd_world w;
    if (c.from_files) {
      w.set_options(u"initrd=a initrd=b");
      w.files().add_file(u"a", pattern(5000, 1));
      w.files().add_file(u"b", pattern(5000, 2));
    } else {
      w.load_file2.offer(pattern(5000, 3));
    }
    w.firmware.fail(c.service, EFI_OUT_OF_RESOURCES);
    initrd_table* table = nullptr;
    EXPECT_EQ(w.locate(&table), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(w.installed_table(), nullptr);
    EXPECT_TRUE(w.pages_all_released());
    EXPECT_EQ(w.firmware.live_pool_allocations(), 0u);
    EXPECT_TRUE(w.firmware.console_text().ends_with(failed(EFI_OUT_OF_RESOURCES)));
  }
}

TEST(Initrd, HandOverRoadWithoutLoadFile2HasNone) {
  initrd_world w;
  initrd_table* table = nullptr;
  EXPECT_EQ(w.locate(&table, false), EFI_SUCCESS);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(w.load_file2.located_paths().size(), 1u);
  EXPECT_TRUE(w.firmware.console_text().empty());
  EXPECT_TRUE(w.firmware.config_tables().empty());
}

TEST(Initrd, NoTableOutStillPublishes) {
  initrd_world w;
  w.load_file2.offer(pattern(10, 3));
  EXPECT_EQ(w.locate(nullptr), EFI_SUCCESS);
  ASSERT_NE(w.installed_table(), nullptr);
  EXPECT_EQ(w.installed_table()->size, 10u);
}

TEST(InitrdFiles, SeveralOptionsMakeOneArea) {
  initrd_world w;
  w.set_options(u"root=/dev/sda1 initrd=\\a.img quiet initrd=b/c.img");
  std::vector<u8> a = pattern(3000, 1);
  std::vector<u8> c = pattern(2500, 2);
  w.files().add_file(u"a.img", a);
  w.files().add_file(u"b\\c.img", c);
  initrd_table* table = nullptr;
  ASSERT_EQ(w.locate(&table), EFI_SUCCESS);
  EXPECT_EQ(w.files().opened(), (std::vector<std::u16string>{u"a.img", u"b\\c.img"}));
  EXPECT_FALSE(w.files().bad_open_arguments());
  EXPECT_EQ(w.files().info_sizes(), (std::vector<UINTN>{0x250, 0x250}));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->size, 5500u);
  EXPECT_EQ(at(table->base, 5500), joined({a, c}));
  EXPECT_EQ(w.firmware.console_text(), loaded_from_files);
  EXPECT_TRUE(measurements.requests.empty());
  EXPECT_EQ(w.files().volumes_opened(), 1u);
  EXPECT_EQ(w.files().open_handles(), 0u);
}

TEST(InitrdFiles, AreaGrowsOnlyWithItsPages) {
  initrd_world w;
  w.set_options(u"initrd=a initrd=b initrd=c");
  std::vector<u8> a = pattern(3, 1), b = pattern(4093, 2), c = pattern(1, 3);
  w.files().add_file(u"a", a);
  w.files().add_file(u"b", b);
  w.files().add_file(u"c", c);
  u32 address = 0, size = 0;
  ASSERT_EQ(w.load_files(&address, &size), EFI_SUCCESS);
  ASSERT_EQ(w.firmware.page_requests().size(), 2u);
  EXPECT_EQ(w.firmware.page_requests()[0].pages, 1u);
  EXPECT_EQ(w.firmware.page_requests()[1].pages, 2u);
  ASSERT_EQ(w.firmware.page_releases().size(), 1u);
  EXPECT_EQ(w.firmware.page_releases()[0].pages, 1u);
  EXPECT_NE(w.firmware.page_releases()[0].address, address);
  EXPECT_EQ(size, 4097u);
  EXPECT_EQ(at(address, size), joined({a, b, c}));
}

struct chunk_case {
  bool nochunk;
  std::vector<UINTN> reads;
};

TEST(InitrdFiles, ReadsInMegabytePieces) {
  const chunk_case cases[] = {{false, {0x100000, 0x100000, 0x100000, 0x80}}, {true, {0x300080}}};
  for (const auto& c : cases) {
    initrd_world w;
    stub_options.nochunk = c.nochunk;
    w.set_options(u"initrd=big");
    std::vector<u8> big = pattern(0x300080, 4);
    w.files().add_file(u"big", big);
    u32 address = 0, size = 0;
    ASSERT_EQ(w.load_files(&address, &size), EFI_SUCCESS);
    std::vector<UINTN> asked;
    for (const auto& r : w.files().reads()) asked.push_back(r.asked);
    EXPECT_EQ(asked, c.reads) << c.nochunk;
    EXPECT_EQ(at(address, size), big);
  }
}

struct search_case {
  const char* label;
  std::u16string options;
  std::vector<std::u16string> opened;
  EFI_STATUS result;
};

TEST(InitrdFiles, OptionSearchAndNames) {
  const std::u16string long_name(300, u'n');
  const search_case cases[] = {
      {"one file", u"initrd=a.img", {u"a.img"}, EFI_SUCCESS},
      {"inside a longer word", u"xinitrd=a.img", {u"a.img"}, EFI_SUCCESS},
      {"nothing after the equals sign", u"root=x initrd=", {}, EFI_NOT_READY},
      {"a space after it", u"initrd= b", {u""}, EFI_NOT_FOUND},
      {"a 0 unit after it", std::u16string(u"initrd=\0a", 9), {u""}, EFI_NOT_FOUND},
      {"leading separators", u"initrd=//\\a.img", {u"a.img"}, EFI_SUCCESS},
      {"separators inside", u"initrd=b/c.img", {u"b\\c.img"}, EFI_SUCCESS},
      {"name ends at a space", u"initrd=a.img quiet", {u"a.img"}, EFI_SUCCESS},
      {"name ends at a line feed", u"initrd=a.img\ninitrd=e", {u"a.img", u"e"}, EFI_SUCCESS},
      {"name cut after 255 units", u"initrd=" + long_name + u" initrd=e",
       {std::u16string(255, u'n'), u"e"}, EFI_SUCCESS},
      {"the rest of a cut name is searched", u"initrd=" + std::u16string(255, u'n') + u"initrd=a.img",
       {std::u16string(255, u'n'), u"a.img"}, EFI_SUCCESS},
      {"only empty files", u"initrd=e initrd=e", {u"e", u"e"}, EFI_NOT_READY},
      {"no options", u"", {}, EFI_NOT_READY},
      {"no option among others", u"root=/dev/sda1 quiet", {}, EFI_NOT_READY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    initrd_world w;
    w.set_options(c.options);
    w.files().add_file(u"a.img", pattern(10, 1));
    w.files().add_file(u"b\\c.img", pattern(10, 2));
    w.files().add_file(u"e", {});
    w.files().add_file(std::u16string(255, u'n'), pattern(10, 3));
    u32 address = 0xDEAD, size = 0xDEAD;
    EXPECT_EQ(w.load_files(&address, &size), c.result);
    EXPECT_EQ(w.files().opened(), c.opened);
    if (c.result == EFI_NOT_READY) {
      EXPECT_EQ(size, 0u);
      EXPECT_EQ(address, 0u);
    }
    if (c.result == EFI_NOT_FOUND) {
      EXPECT_EQ(size, 0xDEADu);
      EXPECT_EQ(w.firmware.console_text(), u"EFI stub: ERROR: Failed to open file: \r\n");
    }
    EXPECT_EQ(w.files().open_handles(), 0u);
  }
}

TEST(InitrdFiles, OptionsInALoadOptionRecord) {
  initrd_world w;
  testing::load_option_record record;
  record.optional_data = utf16_bytes(u"initrd=a.img");
  w.set_option_bytes(record.bytes());
  w.files().add_file(u"a.img", pattern(10, 1));
  u32 address = 0, size = 0;
  EXPECT_EQ(w.load_files(&address, &size), EFI_SUCCESS);
  EXPECT_EQ(w.files().opened(), std::vector<std::u16string>{u"a.img"});
}

TEST(InitrdFiles, NullOptionsAreEmptyWhateverTheirSize) {
  for (u32 size : {0u, 2u, 30u, 0x10000u}) {
    SCOPED_TRACE(size);
    initrd_world w;
    w.image.LoadOptions = nullptr;
    w.image.LoadOptionsSize = size;
    u32 address = 0x1234, length = 0x5678;
    EXPECT_EQ(w.load_files(&address, &length), EFI_NOT_READY);
    EXPECT_EQ(address, 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(w.firmware.total_calls(), 0u);
    initrd_table* table = nullptr;
    EXPECT_EQ(w.locate(&table), EFI_SUCCESS);
    EXPECT_EQ(table, nullptr);
    EXPECT_TRUE(w.firmware.console_text().empty());
  }
}

TEST(InitrdFiles, WithoutOutputsNothingHappens) {
  initrd_world w;
  w.set_options(u"initrd=a.img");
  w.files().add_file(u"a.img", pattern(10, 1));
  u32 value = 0;
  EXPECT_EQ(w.load_files(nullptr, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(w.load_files(&value, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(w.files().opened().empty());
}

struct limit_case {
  const char* label;
  u32 soft;
  EFI_STATUS first_failure;  // 0: none
  std::vector<u64> requested_below;
  EFI_STATUS result;
};

TEST(InitrdFiles, SoftLimitFirstThenHard) {
  const limit_case cases[] = {
      {"soft limit fits", soft_limit, 0, {soft_limit}, EFI_SUCCESS},
      {"out of resources below it", soft_limit, EFI_OUT_OF_RESOURCES, {soft_limit, hard_limit}, EFI_SUCCESS},
      {"another failure is not retried", soft_limit, EFI_DEVICE_ERROR, {soft_limit}, EFI_DEVICE_ERROR},
      {"soft equal to hard", hard_limit, 0, {hard_limit}, EFI_SUCCESS},
      {"soft equal to hard, out of resources", hard_limit, EFI_OUT_OF_RESOURCES, {hard_limit}, EFI_OUT_OF_RESOURCES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    initrd_world w;
    w.set_options(u"initrd=a.img");
    w.files().add_file(u"a.img", pattern(10, 1));
    if (c.first_failure != 0) w.firmware.fail(firmware_service::allocate_pages, c.first_failure);
    u32 address = 0, size = 0;
    EXPECT_EQ(w.load_files(&address, &size, c.soft), c.result);
    std::vector<u64> below;
    for (const auto& r : w.firmware.page_requests()) below.push_back(r.address);
    EXPECT_EQ(below, c.requested_below);
  }
}

struct file_failure_case {
  const char* label;
  std::vector<std::pair<std::u16string, std::optional<u64>>> files;  // reported size when set
  void (*inject)(initrd_world&);
  EFI_STATUS result;  // of locate_and_load_initrd
  std::string message;
  bool second_read = false;
};

TEST(InitrdFiles, FailuresReleaseEverything) {
  const file_failure_case cases[] = {
      {"no file system on the boot device", {{u"a", {}}, {u"b", {}}}, [](initrd_world& w) {
         w.firmware.fail(firmware_service::handle_protocol, EFI_UNSUPPORTED);
       }, EFI_SUCCESS, "ERROR: Failed to handle fs_proto\n"},
      {"volume does not open", {{u"a", {}}, {u"b", {}}},
       [](initrd_world& w) { w.files().open_volume_status = EFI_DEVICE_ERROR; }, EFI_DEVICE_ERROR,
       "ERROR: Failed to open volume\n"},
      {"second file missing", {{u"a", {}}}, nullptr, EFI_NOT_FOUND, "ERROR: Failed to open file: b\n"},
      {"second file unsupported", {{u"a", {}}, {u"b", {}}},
       [](initrd_world& w) { w.files().open_failures[u"b"] = EFI_UNSUPPORTED; }, EFI_SUCCESS,
       "ERROR: Failed to open file: b\n"},
      {"no file information", {{u"a", {}}, {u"b", {}}},
       [](initrd_world& w) { w.files().info_failures[u"b"] = EFI_DEVICE_ERROR; }, EFI_DEVICE_ERROR,
       "ERROR: Failed to get file info\n"},
      {"no memory for the second", {{u"a", {}}, {u"b", {}}},
       [](initrd_world& w) { w.firmware.fail(firmware_service::allocate_pages, EFI_DEVICE_ERROR, 1); },
       EFI_DEVICE_ERROR, "ERROR: Failed to allocate memory for files\n"},
      {"read fails", {{u"a", {}}, {u"b", {}}},
       [](initrd_world& w) { w.files().read_failures[u"b"] = EFI_DEVICE_ERROR; }, EFI_DEVICE_ERROR,
       "ERROR: Failed to read file\n", true},
      {"read returns nothing", {{u"a", {}}, {u"b", {}}},
       [](initrd_world& w) { w.files().empty_reads[u"b"] = true; }, EFI_LOAD_ERROR, "ERROR: Failed to read file\n",
       true},
      {"file of 4 GiB and more", {{u"a", {}}, {u"b", u64{0x100000003}}}, nullptr, EFI_OUT_OF_RESOURCES,
       "ERROR: Failed to allocate memory for files\n"},
      {"total past 4 GiB", {{u"a", {}}, {u"b", u64{0xFFFFFFFF}}}, nullptr, EFI_OUT_OF_RESOURCES,
       "ERROR: Failed to allocate memory for files\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    initrd_world w;
    w.set_options(u"initrd=a initrd=b");
    for (const auto& [name, reported] : c.files) w.files().add_file(name, pattern(5000, 7), reported);
    if (c.inject != nullptr) c.inject(w);
    initrd_table* table = nullptr;
    EXPECT_EQ(w.locate(&table), c.result);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(w.installed_table(), nullptr);
    EXPECT_TRUE(w.pages_all_released());
    EXPECT_EQ(w.files().open_handles(), 0u);
    std::u16string expected = u"EFI stub: ";
    for (char ch : c.message) expected += ch == '\n' ? std::u16string(u"\r\n") : std::u16string(1, ch);
    if (c.result != EFI_SUCCESS) expected += failed(c.result);
    EXPECT_EQ(w.firmware.console_text(), expected);
    if (!c.second_read) {
      for (const auto& r : w.files().reads()) EXPECT_EQ(r.name, u"a") << "the second file is never read";
    }
  }
}

}  // namespace
}  // namespace boot
