#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kernel/debug_control.h"
#include "kernel/identity.h"
#include "services_fixture.h"

struct device {
  const char* name;
};
struct net_device {
  const char* name;
};

namespace host::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

std::string name_device(const device* dev) { return std::string("board ") + dev->name; }
std::string name_netdev(const net_device* dev) { return dev->name; }

class printers_test : public services_test {
 protected:
  void SetUp() override {
    services_test::SetUp();
    installed_device_namer = set_device_namer(name_device);
    installed_netdev_namer = set_netdev_namer(name_netdev);
  }
  // The host's own namers stay for the tests after this one.
  void TearDown() override {
    set_device_namer(installed_device_namer);
    set_netdev_namer(installed_netdev_namer);
    services_test::TearDown();
  }
  device_namer installed_device_namer = nullptr;
  netdev_namer installed_netdev_namer = nullptr;
  device dev{"dev0"};
  net_device net{"eth7"};
};

TEST_F(printers_test, device_printers_add_level_and_identity) {
  probe<void(const device*, const net_device*)>("probe_printers")(&dev, &net);
  EXPECT_EQ(kernel_log(),
            "\0013board dev0: dev error 3\n"
            "\0014board dev0: dev warning\n"
            "\0016board dev0: dev info\n"
            "\0013eth7: net error x\n"
            "\0014eth7: net warning\n"
            "\0015eth7: net notice\n");
}

TEST_F(printers_test, null_devices_are_named_as_such) {
  probe<void(const device*, const net_device*)>("probe_printers")(nullptr, nullptr);
  EXPECT_THAT(kernel_log(), HasSubstr("\0013(NULL device *): dev error 3\n"));
  EXPECT_THAT(kernel_log(), HasSubstr("\0015(NULL net_device): net notice\n"));
}

TEST_F(printers_test, debug_sites_are_off_at_load_and_switch_by_query) {
  auto debug = probe<void(const net_device*, int)>("probe_debug");
  auto other = probe<void(const net_device*)>("probe_debug_other");
  debug(&net, 1);
  other(&net);
  EXPECT_EQ(kernel_log(), "");

  const auto sites = debug_sites();
  ASSERT_EQ(sites.size(), 2u);
  for (const auto& site : sites) {
    EXPECT_EQ(site.module, "services_probe");
    EXPECT_FALSE(site.on);
    EXPECT_THAT(site.file, HasSubstr("services_probe.cc"));
    EXPECT_GT(site.line, 0u);
  }

  EXPECT_EQ(set_debug_sites({"services_probe", "probe_debug", "", 0}, true), 1u);
  debug(&net, 5);
  other(&net);
  EXPECT_EQ(kernel_log(), "\0017eth7: probe value 5\n");

  EXPECT_EQ(set_debug_sites({"", "", "other", 0}, true), 1u);
  other(&net);
  EXPECT_THAT(kernel_log(), HasSubstr("\0017eth7: other site\n"));

  EXPECT_EQ(set_debug_sites({"services_probe", "", "", 0}, false), 2u);
  clear_kernel_log();
  debug(&net, 6);
  other(&net);
  EXPECT_EQ(kernel_log(), "");

  EXPECT_EQ(set_debug_sites({"no_such_module", "", "", 0}, true), 0u);
  EXPECT_EQ(set_debug_sites({"", "", "", sites[0].line}, true), 1u);
}

TEST_F(printers_test, debug_sites_go_with_their_module) {
  ASSERT_TRUE(unload_module("services_probe").ok());
  EXPECT_THAT(debug_sites(), IsEmpty());
  ASSERT_TRUE(load_module(SERVICES_PROBE_KO).ok());
  for (const auto& site : debug_sites()) EXPECT_FALSE(site.on);
  EXPECT_THAT(kernel_log(), Not(HasSubstr("probe value")));
}

}  // namespace
}  // namespace host::testing
