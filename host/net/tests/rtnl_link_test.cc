// Link types and device registration without a module: the host's own
// checks of locks, kinds, names and removal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <orvik/errno.h>
#include <orvik/etherdevice.h>
#include <orvik/netdev_register.h>
#include <orvik/rtnetlink.h>
#include <orvik/rwsem.h>

#include "kernel/faults.h"
#include "net/netdev_registry.h"
#include "net/netdevice.h"
#include "net/rtnl_link.h"

namespace host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

void plain_setup(net_device* dev) {
  ether_setup(dev);
  dev->needs_free_netdev = true;
}

int refuse_everything(nlattr*[], nlattr*[], netlink_ext_ack*) { return -EPERM; }

rtnl_link_ops kind_a = {.kind = "ka", .priv_size = 0, .setup = plain_setup, .maxtype = 0, .policy = nullptr,
                        .validate = nullptr};
rtnl_link_ops kind_b = {.kind = "kb", .priv_size = 8, .setup = plain_setup, .maxtype = 0, .policy = nullptr,
                        .validate = refuse_everything};

void register_locked(rtnl_link_ops* ops, int expected) {
  down_write(&pernet_ops_rwsem);
  rtnl_lock();
  EXPECT_EQ(__rtnl_link_register(ops), expected);
  rtnl_unlock();
  up_write(&pernet_ops_rwsem);
}

class RtnlLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_kernel_faults(); }
  void TearDown() override {
    rtnl_link_unregister(&kind_a);
    rtnl_link_unregister(&kind_b);
    EXPECT_THAT(net_device_names(), IsEmpty());
    EXPECT_THAT(net_devices(), IsEmpty());
    EXPECT_THAT(kernel_faults(), IsEmpty());
  }
};

TEST_F(RtnlLinkTest, RegistrationWithoutTheLocksIsReported) {
  EXPECT_EQ(__rtnl_link_register(&kind_a), 0);
  auto faults = kernel_faults();
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_THAT(faults[0], HasSubstr("without pernet_ops_rwsem"));
  EXPECT_THAT(faults[1], HasSubstr("without the configuration lock"));
  clear_kernel_faults();
}

TEST_F(RtnlLinkTest, KindsAreUnique) {
  register_locked(&kind_a, 0);
  register_locked(&kind_a, -EEXIST);
  EXPECT_THAT(link_kinds(), ElementsAre("ka"));
}

TEST_F(RtnlLinkTest, CreationNamesChecksAndPassesRefusalsOn) {
  register_locked(&kind_a, 0);
  register_locked(&kind_b, 0);
  EXPECT_EQ(create_link({"nosuch", "", std::nullopt}).error, -EOPNOTSUPP);
  EXPECT_EQ(create_link({"ka", "sixteen-letters!", std::nullopt}).error, -EINVAL);
  EXPECT_EQ(create_link({"kb", "", std::nullopt}).error, -EPERM) << "the type's own check";
  EXPECT_EQ(create_link({"ka", "", std::vector<uint8_t>(MAX_ADDR_LEN + 1, 2)}).error, -EINVAL);
  EXPECT_EQ(create_link({"ka", "", std::nullopt}).name, "ka0");
  EXPECT_EQ(create_link({"ka", "mine", std::nullopt}).name, "mine");
  EXPECT_EQ(create_link({"ka", "mine", std::nullopt}).error, -EEXIST);
  EXPECT_EQ(create_link({"ka", "x%dy%d", std::nullopt}).error, -EINVAL);
  EXPECT_EQ(create_link({"ka", "b%s", std::nullopt}).error, -EINVAL);
  EXPECT_THAT(net_device_names(), ElementsAre("ka0", "mine"));
}

TEST_F(RtnlLinkTest, UnregisteringAKindRemovesOnlyItsDevices) {
  register_locked(&kind_a, 0);
  rtnl_link_ops kind_c = kind_a;
  kind_c.kind = "kc";
  register_locked(&kind_c, 0);
  ASSERT_EQ(create_link({"ka", "", std::nullopt}).error, 0);
  ASSERT_EQ(create_link({"kc", "", std::nullopt}).error, 0);
  ASSERT_EQ(create_link({"ka", "", std::nullopt}).error, 0);
  rtnl_link_unregister(&kind_a);
  EXPECT_THAT(net_device_names(), ElementsAre("kc0"));
  EXPECT_THAT(link_kinds(), ElementsAre("kc"));
  rtnl_link_unregister(&kind_c);
}

TEST_F(RtnlLinkTest, RemovingADeviceNoLinkTypeOwnsIsRefused) {
  net_device* dev = alloc_netdev_mqs(0, "plain%d", NET_NAME_ENUM, plain_setup, 1, 1);
  ASSERT_NE(dev, nullptr);
  ASSERT_EQ(register_netdev(dev), 0);
  EXPECT_EQ(remove_link("plain0"), -EOPNOTSUPP);
  EXPECT_EQ(remove_link("nosuch"), -ENODEV);
  unregister_netdev(dev);
}

struct slot_calls {
  int init = 0, uninit = 0, stop = 0;
  int init_result = 0;
} calls;

const net_device_ops counted_ops = {
    .ndo_init = [](net_device*) {
      ++calls.init;
      return calls.init_result;
    },
    .ndo_uninit = [](net_device*) { ++calls.uninit; },
    .ndo_open = nullptr,
    .ndo_stop = [](net_device*) {
      ++calls.stop;
      return 0;
    },
};

void counted_setup(net_device* dev) {
  plain_setup(dev);
  dev->netdev_ops = &counted_ops;
  dev->dev_addr[0] = 0x02;
}

TEST_F(RtnlLinkTest, RegistrationRunsInitAndRemovalStopsAndUninits) {
  struct lifecycle_case {
    const char* what;
    int init_result;
    int injected;  // register_netdevice fails after init with this
    bool open;
    slot_calls expected;
  } cases[] = {
      {"registered and removed", 0, 0, false, {1, 1, 0, 0}},
      {"removed while up", 0, 0, true, {1, 1, 1, 0}},
      {"init refuses", -ENOMEM, 0, false, {1, 0, 0, 0}},
      {"registration fails after init", 0, -ENFILE, false, {1, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calls = {};
    calls.init_result = c.init_result;
    fail_register_netdevice_at(c.injected ? 1 : 0, c.injected);
    net_device* dev = alloc_netdev_mqs(0, "cnt%d", NET_NAME_ENUM, counted_setup, 1, 1);
    ASSERT_NE(dev, nullptr);
    const int err = register_netdev(dev);
    EXPECT_EQ(err, c.init_result ? c.init_result : c.injected);
    if (err) {
      EXPECT_THAT(net_device_names(), IsEmpty());
      free_netdev(dev);
    } else {
      if (c.open) {
        ASSERT_EQ(open_netdev(dev), 0);
      }
      unregister_netdev(dev);
    }
    EXPECT_EQ(calls.init, c.expected.init);
    EXPECT_EQ(calls.uninit, c.expected.uninit);
    EXPECT_EQ(calls.stop, c.expected.stop);
  }
}

}  // namespace
}  // namespace host
