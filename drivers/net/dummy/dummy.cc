// Dummy network interfaces: every frame handed over for transmission is
// counted and dropped, nothing is ever received. Devices are made at load
// ("numdummies" of them) and through the link kind "dummy".
#include <orvik/errno.h>
#include <orvik/etherdevice.h>
#include <orvik/ethtool.h>
#include <orvik/if_link.h>
#include <orvik/lstats.h>
#include <orvik/module.h>
#include <orvik/moduleparam.h>
#include <orvik/mutex.h>
#include <orvik/netdev_features.h>
#include <orvik/netdev_register.h>
#include <orvik/netdevice.h>
#include <orvik/percpu.h>
#include <orvik/random.h>
#include <orvik/rtnetlink.h>
#include <orvik/rwsem.h>
#include <orvik/sched.h>
#include <orvik/skbuff.h>
#include <orvik/string.h>
#include <orvik/u64_stats_sync.h>

namespace {

// Every transmit offload: the frames go nowhere, so nothing ever has to be
// done in software for them.
constexpr netdev_features_t dummy_features =
              (NETIF_F_SG | NETIF_F_HW_CSUM | NETIF_F_HIGHDMA | NETIF_F_FRAGLIST | NETIF_F_LLTX | NETIF_F_TSO |
               NETIF_F_TSO_ECN | NETIF_F_TSO_MANGLEID | NETIF_F_TSO6 | NETIF_F_GSO_GRE | NETIF_F_GSO_GRE_CSUM |
               NETIF_F_GSO_IPXIP4 | NETIF_F_GSO_IPXIP6 | NETIF_F_GSO_UDP_TUNNEL | NETIF_F_GSO_UDP_TUNNEL_CSUM |
               NETIF_F_GSO_SCTP | NETIF_F_GSO_UDP_L4 | NETIF_F_GSO_FRAGLIST);
static_assert(dummy_features == 0x0000'0006'4fdd'1069ull);

constexpr size_t mac_len = 6;

}  // namespace

extern "C" {

int numdummies = 1;
module_param(numdummies, int, 0);
MODULE_PARM_DESC(numdummies, "Number of dummy pseudo devices");

struct lock_class_key qdisc_tx_busylock_key;

void set_multicast_list(struct net_device*) {}

void dummy_get_stats64(struct net_device* dev, struct rtnl_link_stats64* stats) {
  dev_lstats_read(dev, &stats->tx_packets, &stats->tx_bytes);
}

netdev_tx_t dummy_xmit(struct sk_buff* skb, struct net_device* dev) {
  struct pcpu_lstats* lstats = this_cpu_ptr(dev->lstats);
  u64_stats_update_begin(&lstats->syncp);
  u64_stats_add(&lstats->bytes, skb->len);
  u64_stats_inc(&lstats->packets);
  u64_stats_update_end(&lstats->syncp);

  skb_tx_timestamp(skb);
  consume_skb(skb);
  return NETDEV_TX_OK;
}

int dummy_dev_init(struct net_device* dev) {
  dev->lstats = static_cast<struct pcpu_lstats*>(
      __alloc_percpu_gfp(sizeof(struct pcpu_lstats), alignof(struct pcpu_lstats), GFP_KERNEL));
  if (!dev->lstats) return -ENOMEM;
  unsigned int cpu;
  for_each_possible_cpu(cpu) u64_stats_init(&per_cpu_ptr(dev->lstats, cpu)->syncp);
  netdev_lockdep_set_classes(dev, &qdisc_tx_busylock_key);
  return 0;
}

void dummy_dev_uninit(struct net_device* dev) { free_percpu(dev->lstats); }

int dummy_change_carrier(struct net_device* dev, bool new_carrier) {
  if (new_carrier)
    netif_carrier_on(dev);
  else
    netif_carrier_off(dev);
  return 0;
}

const struct net_device_ops dummy_netdev_ops = {
    .ndo_init = dummy_dev_init,
    .ndo_uninit = dummy_dev_uninit,
    .ndo_start_xmit = dummy_xmit,
    .ndo_set_rx_mode = set_multicast_list,
    .ndo_set_mac_address = eth_mac_addr,
    .ndo_validate_addr = eth_validate_addr,
    .ndo_get_stats64 = dummy_get_stats64,
    .ndo_change_carrier = dummy_change_carrier,
};

void dummy_get_drvinfo(struct net_device*, struct ethtool_drvinfo* info) {
  strscpy(info->driver, "dummy", sizeof info->driver);
}

const struct ethtool_ops dummy_ethtool_ops = {
    .get_drvinfo = dummy_get_drvinfo,
    .get_ts_info = ethtool_op_get_ts_info,
};

void dummy_setup(struct net_device* dev) {
  ether_setup(dev);

  dev->netdev_ops = &dummy_netdev_ops;
  dev->priv_flags |= IFF_LIVE_ADDR_CHANGE | IFF_NO_QUEUE;
  dev->flags |= IFF_NOARP;
  dev->flags &= ~IFF_MULTICAST;
  dev->features |= dummy_features;
  dev->hw_features |= dev->features;
  dev->hw_enc_features |= dev->features;
  dev->ethtool_ops = &dummy_ethtool_ops;
  dev->needs_free_netdev = true;

  uint8_t addr[mac_len];
  get_random_bytes(addr, mac_len);
  addr[0] &= 0xfe;  // individual
  addr[0] |= 0x02;  // locally administered
  dev_addr_mod(dev, 0, addr, mac_len);
  dev->addr_assign_type = NET_ADDR_RANDOM;

  dev->min_mtu = 0;
  dev->max_mtu = 0;
}

int dummy_validate(struct nlattr* tb[], struct nlattr*[], struct netlink_ext_ack*) {
  if (struct nlattr* address = tb[IFLA_ADDRESS]) {
    if (address->nla_len != NLA_HDRLEN + mac_len) return -EINVAL;
    const uint8_t* mac = static_cast<const uint8_t*>(nla_data(address));
    bool all_zero = true;
    for (size_t i = 0; i < mac_len; ++i) all_zero &= mac[i] == 0;
    if ((mac[0] & 0x01) || all_zero) return -EADDRNOTAVAIL;
  }
  return 0;
}

struct rtnl_link_ops dummy_link_ops = {
    .kind = "dummy",
    .priv_size = 0,
    .setup = dummy_setup,
    .maxtype = 0,
    .policy = nullptr,
    .validate = dummy_validate,
};

int dummy_init_module(void) {
  down_write(&pernet_ops_rwsem);
  rtnl_lock();
  int err = __rtnl_link_register(&dummy_link_ops);
  if (err >= 0) {
    for (int i = 0; i < numdummies && !err; ++i) {
      struct net_device* dev = alloc_netdev_mqs(0, "dummy%d", NET_NAME_ENUM, dummy_setup, 1, 1);
      if (!dev) {
        err = -ENOMEM;
      } else {
        dev->rtnl_link_ops = &dummy_link_ops;
        err = register_netdevice(dev);
        if (err < 0)
          free_netdev(dev);
        else
          err = 0;
      }
      cond_resched();
    }
    if (err < 0) __rtnl_link_unregister(&dummy_link_ops);
  }
  rtnl_unlock();
  up_write(&pernet_ops_rwsem);
  return err;
}

void dummy_cleanup_module(void) { rtnl_link_unregister(&dummy_link_ops); }
}

module_init(dummy_init_module);
module_exit(dummy_cleanup_module);
MODULE_LICENSE("GPL");
MODULE_ALIAS("rtnl-link-dummy");
