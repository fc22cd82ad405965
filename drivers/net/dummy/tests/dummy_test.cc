// The dummy module loaded into the host: devices made at load and through
// the link kind "dummy", their properties, counters and removal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <orvik/errno.h>
#include <orvik/etherdevice.h>
#include <orvik/ethtool.h>
#include <orvik/lstats.h>
#include <orvik/netdev_register.h>
#include <orvik/percpu.h>
#include <orvik/rtnetlink.h>
#include <orvik/rwsem.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/allocation.h"
#include "kernel/cpu.h"
#include "kernel/faults.h"
#include "kernel/log.h"
#include "kernel/random.h"
#include "loader/module_loader.h"
#include "net/netdev_registry.h"
#include "net/netdevice.h"
#include "net/rtnl_link.h"
#include "net/skbuff.h"
#include "net/stack.h"

namespace host {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using mac = std::vector<uint8_t>;

constexpr uint64_t dummy_features = 0x0000'0006'4fdd'1069ull;

class DummyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_kernel_log();
    clear_kernel_faults();
    ASSERT_TRUE(set_possible_cpus(0xf));
  }

  void TearDown() override {
    set_random_source({});
    fail_allocation_at(0);
    fail_register_netdevice_at(0, 0);
    if (module_loaded("dummy")) {
      EXPECT_TRUE(unload_module("dummy").ok());
    }
    EXPECT_THAT(net_device_names(), IsEmpty());
    EXPECT_THAT(net_devices(), IsEmpty());
    EXPECT_THAT(link_kinds(), IsEmpty());
    EXPECT_THAT(kernel_faults(), IsEmpty());
    EXPECT_THAT(held_allocations(), IsEmpty());
    EXPECT_EQ(live_skbs(), 0u);
    set_possible_cpus(1);
  }

  load_result load(const std::string& arguments = {}) { return load_module(DUMMY_KO, arguments); }

  net_device* device(const std::string& name) {
    net_device* dev = find_net_device(name);
    EXPECT_NE(dev, nullptr) << name;
    return dev;
  }
};

mac address_of(const net_device* dev) { return mac(dev->dev_addr, dev->dev_addr + ETH_ALEN); }

TEST_F(DummyTest, LoadMakesOneDeviceAndTheLinkKind) {
  auto result = load();
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_THAT(net_device_names(), ElementsAre("dummy0"));
  EXPECT_THAT(link_kinds(), ElementsAre("dummy"));
  EXPECT_THAT(module_info("dummy", "alias"), ElementsAre("rtnl-link-dummy"));
  EXPECT_THAT(module_info("dummy", "parm"), ElementsAre("numdummies:Number of dummy pseudo devices"));
  EXPECT_THAT(module_parameters("dummy"), IsEmpty()) << "numdummies is hidden";
  EXPECT_EQ(kernel_log(), "") << "the driver prints nothing";
}

struct count_case {
  const char* numdummies;
  std::vector<std::string> names;
};

class DummyCountTest : public DummyTest, public ::testing::WithParamInterface<count_case> {};

TEST_P(DummyCountTest, LoadMakesNumdummiesDevices) {
  const auto& c = GetParam();
  auto result = load(std::string("numdummies=") + c.numdummies);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_THAT(net_device_names(), ElementsAreArray(c.names));
  EXPECT_THAT(link_kinds(), ElementsAre("dummy"));
}

INSTANTIATE_TEST_SUITE_P(Counts, DummyCountTest,
                         ::testing::Values(count_case{"0", {}}, count_case{"-1", {}},
                                           count_case{"-2147483648", {}},
                                           count_case{"3", {"dummy0", "dummy1", "dummy2"}}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(DummyTest, DeviceHasTheDummyProperties) {
  ASSERT_TRUE(load().ok());
  net_device* dev = device("dummy0");
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(dev->flags & (IFF_NOARP | IFF_MULTICAST | IFF_BROADCAST), IFF_NOARP | IFF_BROADCAST);
  EXPECT_EQ(dev->priv_flags & (IFF_LIVE_ADDR_CHANGE | IFF_NO_QUEUE), IFF_LIVE_ADDR_CHANGE | IFF_NO_QUEUE);
  EXPECT_TRUE(dev->priv_flags & IFF_TX_SKB_SHARING) << "Ethernet defaults stay";
  EXPECT_EQ(dev->features, dummy_features);
  EXPECT_EQ(dev->hw_features, dummy_features);
  EXPECT_EQ(dev->hw_enc_features, dummy_features);
  EXPECT_TRUE(dev->needs_free_netdev);
  EXPECT_EQ(dev->addr_assign_type, NET_ADDR_RANDOM);
  EXPECT_EQ(dev->min_mtu, 0u);
  EXPECT_EQ(dev->max_mtu, 0u);
  EXPECT_EQ(dev->mtu, 1500u);
  EXPECT_EQ(dev->addr_len, ETH_ALEN);
  EXPECT_NE(dev->qdisc_tx_busylock, nullptr);
  EXPECT_TRUE(netif_carrier_ok(dev));

  const net_device_ops* ops = dev->netdev_ops;
  EXPECT_EQ(ops->ndo_open, nullptr);
  EXPECT_EQ(ops->ndo_stop, nullptr);
  EXPECT_EQ(ops->ndo_get_stats, nullptr);
  EXPECT_EQ(ops->ndo_tx_timeout, nullptr);
  EXPECT_EQ(ops->ndo_set_mac_address, &eth_mac_addr);
  EXPECT_EQ(ops->ndo_validate_addr, &eth_validate_addr);

  ethtool_drvinfo info;
  std::memset(&info, 0x5a, sizeof info);
  dev->ethtool_ops->get_drvinfo(dev, &info);
  EXPECT_STREQ(info.driver, "dummy");
  EXPECT_EQ(info.version[0], 0x5a) << "only the driver name is written";
  EXPECT_EQ(dev->ethtool_ops->get_ts_info, &ethtool_op_get_ts_info);
}

TEST_F(DummyTest, StationAddressIsRandomIndividualAndLocal) {
  struct forced_case {
    uint8_t fill;
    mac expected;
  } cases[] = {
      {0xff, {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff}},
      {0x00, {0x02, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0x55, {0x56, 0x55, 0x55, 0x55, 0x55, 0x55}},
  };
  ASSERT_TRUE(load("numdummies=0").ok());
  for (const auto& c : cases) {
    set_random_source([&](unsigned char* buf, size_t len) { std::memset(buf, c.fill, len); });
    auto made = create_link({"dummy", "", std::nullopt});
    ASSERT_EQ(made.error, 0);
    EXPECT_EQ(address_of(device(made.name)), c.expected) << int{c.fill};
    EXPECT_EQ(remove_link(made.name), 0);
  }
  set_random_source({});
  for (int i = 0; i < 16; ++i) {
    auto made = create_link({"dummy", "", std::nullopt});
    ASSERT_EQ(made.error, 0);
    EXPECT_EQ(device(made.name)->dev_addr[0] & 0x03, 0x02) << made.name;
  }
}

struct link_case {
  const char* what;
  std::optional<mac> address;
  int error;
};

void PrintTo(const link_case& c, std::ostream* out) { *out << c.what; }

class DummyLinkTest : public DummyTest, public ::testing::WithParamInterface<link_case> {};

TEST_P(DummyLinkTest, LinkCreationChecksTheAddress) {
  const auto& c = GetParam();
  ASSERT_TRUE(load("numdummies=0").ok());
  auto made = create_link({"dummy", "", c.address});
  EXPECT_EQ(made.error, c.error);
  if (c.error) {
    EXPECT_THAT(net_device_names(), IsEmpty());
    EXPECT_THAT(net_devices(), IsEmpty());
    return;
  }
  EXPECT_EQ(made.name, "dummy0");
  net_device* dev = device("dummy0");
  ASSERT_NE(dev, nullptr);
  if (c.address) {
    EXPECT_EQ(address_of(dev), *c.address);
    EXPECT_EQ(dev->addr_assign_type, NET_ADDR_SET);
  } else {
    EXPECT_EQ(dev->dev_addr[0] & 0x03, 0x02);
    EXPECT_EQ(dev->addr_assign_type, NET_ADDR_RANDOM);
  }
  EXPECT_NE(dev->rtnl_link_ops, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, DummyLinkTest,
    ::testing::Values(link_case{"no address", std::nullopt, 0},
                      link_case{"a local individual address", mac{0x02, 0, 0, 0, 0, 0x01}, 0},
                      link_case{"a five-byte address", mac{0x02, 0, 0, 0, 0x01}, -EINVAL},
                      link_case{"a seven-byte address", mac{0x02, 0, 0, 0, 0, 0, 0x01}, -EINVAL},
                      link_case{"an empty address", mac{}, -EINVAL},
                      link_case{"a multicast address", mac{0x01, 0x00, 0x5e, 0, 0, 0x01}, -EADDRNOTAVAIL},
                      link_case{"the broadcast address", mac(6, 0xff), -EADDRNOTAVAIL},
                      link_case{"the zero address", mac(6, 0), -EADDRNOTAVAIL}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(DummyTest, RegistrationFailingForTheThirdDeviceUndoesTheLoad) {
  fail_register_netdevice_at(3, -ENFILE);
  auto result = load("numdummies=3");
  EXPECT_EQ(result.error, -ENFILE) << result.message;
  EXPECT_FALSE(module_loaded("dummy"));
  // TearDown checks that no device, link kind, counter block or fault is left.
}

TEST_F(DummyTest, FailedLinkTypeRegistrationFailsTheLoadWithItsError) {
  rtnl_link_ops other = {.kind = "dummy", .priv_size = 0, .setup = [](net_device*) {}, .maxtype = 0,
                         .policy = nullptr, .validate = nullptr};
  down_write(&pernet_ops_rwsem);
  rtnl_lock();
  ASSERT_EQ(__rtnl_link_register(&other), 0);
  rtnl_unlock();
  up_write(&pernet_ops_rwsem);

  EXPECT_EQ(load().error, -EEXIST);
  EXPECT_THAT(net_device_names(), IsEmpty());
  rtnl_link_unregister(&other);
}

TEST_F(DummyTest, EveryAllocationOfTheLoadCanFailWithNothingLeftBehind) {
  unsigned long n = 1;
  for (;; ++n) {
    SCOPED_TRACE(n);
    fail_allocation_at(n);
    auto result = load("numdummies=3");
    fail_allocation_at(0);
    if (result.ok()) break;
    EXPECT_EQ(result.error, -ENOMEM) << result.message;
    EXPECT_THAT(net_device_names(), IsEmpty());
    EXPECT_THAT(net_devices(), IsEmpty());
    EXPECT_THAT(link_kinds(), IsEmpty());
    EXPECT_THAT(held_allocations(), IsEmpty());
  }
  EXPECT_GT(n, 6u) << "each of the three devices allocates its record and its counters";
  EXPECT_THAT(net_device_names(), ElementsAre("dummy0", "dummy1", "dummy2"));
}

TEST_F(DummyTest, EveryAllocationOfLinkCreationCanFailWithNothingLeftBehind) {
  ASSERT_TRUE(load("numdummies=0").ok());
  unsigned long n = 1;
  for (;; ++n) {
    SCOPED_TRACE(n);
    fail_allocation_at(n);
    auto made = create_link({"dummy", "", mac{0x02, 0, 0, 0, 0, 0x07}});
    fail_allocation_at(0);
    if (made.error == 0) break;
    EXPECT_EQ(made.error, -ENOMEM);
    EXPECT_THAT(net_device_names(), IsEmpty());
    EXPECT_THAT(net_devices(), IsEmpty());
    EXPECT_THAT(held_allocations(), IsEmpty());
  }
  EXPECT_GT(n, 2u) << "the record and the counters";
  EXPECT_THAT(net_device_names(), ElementsAre("dummy0"));
}

TEST_F(DummyTest, TransmitCountsAndDropsEveryFrame) {
  ASSERT_TRUE(load().ok());
  net_device* dev = device("dummy0");
  ASSERT_NE(dev, nullptr);
  ASSERT_EQ(open_netdev(dev), 0);
  reset_skb_controls();

  const size_t lengths[] = {60, 1514, 100, 42};
  uint64_t bytes = 0;
  uint64_t packets = 0;
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    EXPECT_EQ(stack_transmit(dev, std::vector<uint8_t>(length, 0xab)), NETDEV_TX_OK);
    bytes += length;
    ++packets;
    const auto stats = read_net_device_stats(dev);
    EXPECT_EQ(stats.tx_packets, packets);
    EXPECT_EQ(stats.tx_bytes, bytes);
    EXPECT_EQ(stats.rx_packets, 0u);
    EXPECT_EQ(stats.rx_bytes, 0u);
    EXPECT_EQ(live_skbs(), 0u) << "the frame is consumed";
  }
  rtnl_link_stats64 stats;
  std::memset(&stats, 0x77, sizeof stats);
  dev->netdev_ops->ndo_get_stats64(dev, &stats);
  rtnl_link_stats64 expected;
  std::memset(&expected, 0x77, sizeof expected);
  expected.tx_packets = packets;
  expected.tx_bytes = bytes;
  EXPECT_EQ(std::memcmp(&stats, &expected, sizeof stats), 0) << "only the transmit counters are written";

  EXPECT_EQ(timestamps().tx_clone_checks, packets);
  EXPECT_EQ(timestamps().tx_software, 0u);
  EXPECT_EQ(stack_transmit(dev, std::vector<uint8_t>(60), SKBTX_SW_TSTAMP), NETDEV_TX_OK);
  EXPECT_EQ(timestamps().tx_software, 1u);
  EXPECT_THAT(take_received_frames(dev), IsEmpty());
}

TEST_F(DummyTest, CarrierFollowsRequests) {
  ASSERT_TRUE(load().ok());
  net_device* dev = device("dummy0");
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(dev->netdev_ops->ndo_change_carrier(dev, false), 0);
  EXPECT_FALSE(netif_carrier_ok(dev));
  EXPECT_EQ(dev->netdev_ops->ndo_change_carrier(dev, true), 0);
  EXPECT_TRUE(netif_carrier_ok(dev));
}

// Writers on every processor at once, with counters that start just below
// where their high words change; a reader that saw a torn 64-bit value would
// find bytes and packets out of step.
TEST_F(DummyTest, CountersStayConsistentUnderTransmitOnEveryProcessor) {
  ASSERT_TRUE(load().ok());
  net_device* dev = device("dummy0");
  ASSERT_NE(dev, nullptr);

  constexpr uint32_t frame_length = 1u << 24;  // high word of bytes moves every 256 frames
  constexpr uint64_t start_packets = 0xffff'ff00ull;
  constexpr unsigned writers = 4;
  constexpr unsigned frames_each = 20000;
  for (unsigned cpu = 0; cpu < writers; ++cpu) {
    auto* copy = per_cpu_ptr(dev->lstats, cpu);
    copy->packets.v = start_packets;
    copy->bytes.v = start_packets * frame_length;
  }

  std::atomic<unsigned> running{writers};
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (unsigned cpu = 0; cpu < writers; ++cpu) {
    threads.emplace_back([&, cpu] {
      running_on on(cpu);
      for (unsigned i = 0; i < frames_each; ++i) {
        sk_buff* skb = make_tx_skb(dev, std::vector<uint8_t>(60));
        skb->len = frame_length;
        EXPECT_EQ(dev->netdev_ops->ndo_start_xmit(skb, dev), NETDEV_TX_OK);
      }
      --running;
    });
  }
  uint64_t last_packets = 0;
  unsigned reads = 0;
  while (running > 0 || reads == 0) {
    const auto stats = read_net_device_stats(dev);
    if (stats.tx_bytes != stats.tx_packets * frame_length || stats.tx_packets < last_packets) torn = true;
    last_packets = stats.tx_packets;
    ++reads;
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(torn);
  const auto stats = read_net_device_stats(dev);
  EXPECT_EQ(stats.tx_packets, writers * (start_packets + frames_each));
  EXPECT_EQ(stats.tx_bytes, stats.tx_packets * frame_length);
  for (unsigned cpu = 0; cpu < writers; ++cpu) EXPECT_EQ(per_cpu_ptr(dev->lstats, cpu)->syncp.seq, 2 * frames_each);
}

TEST_F(DummyTest, UnloadRemovesEveryDeviceOfTheKind) {
  ASSERT_TRUE(load("numdummies=2").ok());
  ASSERT_EQ(create_link({"dummy", "", std::nullopt}).error, 0);
  ASSERT_EQ(create_link({"dummy", "", mac{0x02, 0, 0, 0, 0, 0x09}}).error, 0);
  ASSERT_EQ(open_netdev(device("dummy1")), 0);
  EXPECT_THAT(net_device_names(), ElementsAre("dummy0", "dummy1", "dummy2", "dummy3"));
  ASSERT_TRUE(unload_module("dummy").ok());
  EXPECT_THAT(net_device_names(), IsEmpty());
  EXPECT_THAT(create_link({"dummy", "", std::nullopt}).error, -EOPNOTSUPP);
}

TEST_F(DummyTest, RemovedLinkFreesItsNameForTheNext) {
  ASSERT_TRUE(load("numdummies=2").ok());
  ASSERT_EQ(remove_link("dummy0"), 0);
  EXPECT_EQ(remove_link("dummy0"), -ENODEV);
  EXPECT_EQ(create_link({"dummy", "", std::nullopt}).name, "dummy0");
  EXPECT_EQ(create_link({"dummy", "", std::nullopt}).name, "dummy2");
  EXPECT_THAT(net_device_names(), ElementsAre("dummy1", "dummy0", "dummy2"));
}

}  // namespace
}  // namespace host
