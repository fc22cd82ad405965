// The triport driver loaded with the Tessal stand-ins, attached by hand to
// boards of modelled chips.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <orvik/errno.h>
#include <tessal/tessal.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/allocation.h"
#include "kernel/faults.h"
#include "kernel/ioport.h"
#include "kernel/log.h"
#include "loader/module_loader.h"
#include "models/port_device.h"
#include "models/triport_chip.h"
#include "tessal/admin.h"

namespace host {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using event = io_region_event;

// Chips on the bus at these bases; tests pick from them.
constexpr uint16_t chip_bases[] = {0x200, 0x300, 0x400};

class TriportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_kernel_log();
    clear_kernel_faults();
    for (uint16_t base : chip_bases) {
      auto& chip = chips_[base];
      chip = std::make_unique<triport_chip>();
      ASSERT_TRUE(attach_ports(base, triport_chip::port_count, *chip));
    }
  }

  void TearDown() override {
    for (auto name : {"triport", "tessal_triport", "tessal"})
      if (module_loaded(name)) {
        EXPECT_TRUE(unload_module(name).ok()) << name;
      }
    for (auto& [base, chip] : chips_) detach_ports(*chip);
    for (const auto& r : claimed_io_regions()) __release_region(&ioport_resource, r.start, r.end - r.start + 1);
    EXPECT_THAT(kernel_faults(), IsEmpty());
    EXPECT_THAT(held_allocations(), IsEmpty());
  }

  void load(const std::string& library_arguments = {}) {
    auto result = load_module(TESSAL_KO);
    ASSERT_TRUE(result.ok()) << result.message;
    result = load_module(TESSAL_TRIPORT_KO, library_arguments);
    ASSERT_TRUE(result.ok()) << result.message;
    result = load_module(TRIPORT_KO);
    ASSERT_TRUE(result.ok()) << result.message;
    clear_io_region_events();
  }

  triport_chip& chip(uint16_t base) { return *chips_.at(base); }

  std::map<uint16_t, std::unique_ptr<triport_chip>> chips_;
};

std::vector<int> subdevice_types(const tessal_device* dev) {
  std::vector<int> types;
  for (int i = 0; i < dev->n_subdevices; ++i) types.push_back(dev->subdevices[i].type);
  return types;
}

TEST_F(TriportTest, LoadRegistersTheDriverByName) {
  load();
  EXPECT_EQ(tessal_configure("tridport", {0x200}), -ENODEV);
  const int minor = tessal_configure("triport", {0x200});
  ASSERT_GE(minor, 0);
  EXPECT_EQ(tessal_teardown(minor), 0);
}

struct attach_case {
  const char* what;
  std::vector<int> options;
  std::vector<uint16_t> claimed_elsewhere;
  int result;
  std::vector<int> in_use;  // per subdevice: 1 in use, 0 not
  std::vector<event> attach_events;
};

void PrintTo(const attach_case& c, std::ostream* out) { *out << c.what; }

class TriportAttachTest : public TriportTest, public ::testing::WithParamInterface<attach_case> {};

TEST_P(TriportAttachTest, AttachClaimsSetsUpAndDetachGivesEverythingBack) {
  const auto& c = GetParam();
  load();
  for (uint16_t base : c.claimed_elsewhere) ASSERT_NE(__request_region(&ioport_resource, base, 4, "elsewhere", 0), nullptr);
  clear_io_region_events();

  const int minor = tessal_configure("triport", c.options);
  ASSERT_EQ(minor < 0 ? minor : 0, c.result);
  if (c.result < 0) {
    EXPECT_THAT(io_region_events(), ElementsAreArray(c.attach_events));
  } else {
    EXPECT_THAT(io_region_events(), ElementsAreArray(c.attach_events));
    const tessal_device* dev = tessal_device_at(minor);
    ASSERT_NE(dev, nullptr);
    std::vector<int> in_use;
    for (int type : subdevice_types(dev)) in_use.push_back(type != 0);
    EXPECT_EQ(in_use, c.in_use);

    // A chip in use was set up at its own base; the others were never touched.
    for (auto& [base, model] : chips_) {
      bool used = false;
      for (size_t i = 0; i < c.in_use.size(); ++i) used |= c.in_use[i] && c.options[i] == base;
      EXPECT_EQ(model->mode_writes(), used ? 1u : 0u) << base;
      EXPECT_EQ(model->mode(), triport_chip::reset_mode) << base;
      if (!used) {
        EXPECT_EQ(model->accesses(), 0u) << base;
      }
    }

    clear_io_region_events();
    ASSERT_EQ(tessal_teardown(minor), 0);
    std::vector<event> released;
    for (size_t i = 0; i < c.in_use.size(); ++i)
      if (c.in_use[i]) released.push_back({event::released, static_cast<resource_size_t>(c.options[i]), 4});
    EXPECT_THAT(io_region_events(), ElementsAreArray(released));
  }

  // Whatever happened, only the regions claimed elsewhere are still claimed.
  std::vector<resource_size_t> left;
  for (const auto& r : claimed_io_regions()) left.push_back(r.start);
  EXPECT_THAT(left, ElementsAreArray(std::vector<resource_size_t>(c.claimed_elsewhere.begin(), c.claimed_elsewhere.end())));
}

std::vector<int> thirty_two_bases() {
  std::vector<int> bases;
  for (int i = 0; i < 32; ++i) bases.push_back(0x1000 + 8 * i);
  return bases;
}

std::vector<event> claims_of(const std::vector<int>& bases) {
  std::vector<event> events;
  for (int base : bases) events.push_back({event::claimed, static_cast<resource_size_t>(base), 4});
  return events;
}

INSTANTIATE_TEST_SUITE_P(
    Options, TriportAttachTest,
    ::testing::Values(
        attach_case{"the options end at the first zero", {0x200, 0x300, 0, 0x400}, {}, 0, {1, 1},
                    claims_of({0x200, 0x300})},
        attach_case{"32 options make 32 subdevices", thirty_two_bases(), {}, 0, std::vector<int>(32, 1),
                    claims_of(thirty_two_bases())},
        attach_case{"no options", {}, {}, -EINVAL, {}, {}},
        attach_case{"a zero first option", {0, 0x200}, {}, -EINVAL, {}, {}},
        attach_case{"a chip whose ports are taken is not in use",
                    {0x200, 0x300},
                    {0x300},
                    0,
                    {1, 0},
                    {{event::claimed, 0x200, 4}, {event::refused, 0x300, 4}}},
        attach_case{"every chip's ports taken", {0x300}, {0x300}, 0, {0}, {{event::refused, 0x300, 4}}},
        attach_case{"an overlapping claim elsewhere",
                    {0x200, 0x300},
                    {0x202},
                    0,
                    {0, 1},
                    {{event::refused, 0x200, 4}, {event::claimed, 0x300, 4}}},
        attach_case{"a base past the last port", {0xfffe, 0x200}, {}, 0, {0, 1},
                    {{event::refused, 0xfffe, 4}, {event::claimed, 0x200, 4}}},
        attach_case{"a negative option", {-1, 0x200}, {}, 0, {0, 1},
                    {{event::refused, 0xffffffff, 4}, {event::claimed, 0x200, 4}}}));

TEST_F(TriportTest, NoOptionsWarnsOnTheClassDevice) {
  load();
  EXPECT_EQ(tessal_configure("triport", {}), -EINVAL);
  EXPECT_EQ(kernel_log(), "\0014tessal tessal0: no devices specified\n");
  EXPECT_EQ(tessal_device_at(0), nullptr);
}

// Stands in the driver's detach slot and notes what the framework's call
// of detach finds.
struct detach_spy {
  static inline void (*detach)(tessal_device*) = nullptr;
  static inline std::vector<event> events;
  static inline std::vector<int> types;
  static void observe(tessal_device* dev) {
    events = io_region_events();
    types = subdevice_types(dev);
    detach(dev);
  }
};

TEST_F(TriportTest, ChipLibraryFailingForTheSecondOfThreeChips) {
  load("fail_base=0x300");
  const int minor = tessal_configure("triport", {0x400});
  ASSERT_GE(minor, 0);
  tessal_driver* driver = tessal_device_at(minor)->driver;
  ASSERT_EQ(tessal_teardown(minor), 0);
  const unsigned third_chip_accesses = chip(0x400).accesses();
  clear_io_region_events();
  detach_spy::detach = driver->detach;
  driver->detach = detach_spy::observe;

  EXPECT_EQ(tessal_configure("triport", {0x200, 0x300, 0x400}), -EIO);
  driver->detach = detach_spy::detach;
  // The failing chip's region goes back at once, the first chip's only when
  // the framework detaches; the third chip is never looked at.
  EXPECT_THAT(detach_spy::events, ElementsAreArray(std::vector<event>{{event::claimed, 0x200, 4},
                                                                      {event::claimed, 0x300, 4},
                                                                      {event::released, 0x300, 4}}));
  EXPECT_THAT(detach_spy::types, ElementsAreArray({int{tessal_subd_dio}, 0, 0}));
  EXPECT_THAT(io_region_events(), ElementsAreArray(std::vector<event>{{event::claimed, 0x200, 4},
                                                                      {event::claimed, 0x300, 4},
                                                                      {event::released, 0x300, 4},
                                                                      {event::released, 0x200, 4}}));
  EXPECT_EQ(chip(0x200).mode_writes(), 1u);
  EXPECT_EQ(chip(0x300).accesses(), 0u);
  EXPECT_EQ(chip(0x400).accesses(), third_chip_accesses);
  EXPECT_THAT(claimed_io_regions(), IsEmpty());
}

TEST_F(TriportTest, AllocationFailureAnywhereInAttachLeavesNothingBehind) {
  load();
  const std::vector<int> options = {0x200, 0x300, 0x400};
  for (unsigned long n = 1;; ++n) {
    SCOPED_TRACE(n);
    clear_io_region_events();
    fail_allocation_at(n);
    const int minor = tessal_configure("triport", options);
    fail_allocation_at(0);
    if (minor >= 0) {
      ASSERT_EQ(tessal_teardown(minor), 0);
      EXPECT_GT(n, 3u) << "the subdevices and the three chips each allocate";
      break;
    }
    EXPECT_EQ(minor, -ENOMEM);
    EXPECT_THAT(claimed_io_regions(), IsEmpty());
    EXPECT_THAT(held_allocations(), IsEmpty());
  }
}

TEST_F(TriportTest, UnloadingTheDriverDetachesItsDevices) {
  load();
  ASSERT_GE(tessal_configure("triport", {0x200, 0x300}), 0);
  ASSERT_TRUE(unload_module("triport").ok());
  EXPECT_THAT(claimed_io_regions(), IsEmpty());
  EXPECT_EQ(tessal_device_at(0), nullptr);
  EXPECT_EQ(tessal_configure("triport", {0x200}), -ENODEV);
}

}  // namespace
}  // namespace host
