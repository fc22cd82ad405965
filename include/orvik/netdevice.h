// Network devices: the record the host keeps for each interface, its
// operations table, statistics, multicast list and transmit queues.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <orvik/jiffies.h>

struct sk_buff;
struct ethtool_ops;
struct lock_class_key;
struct rtnl_link_ops;
struct pcpu_lstats;
struct rtnl_link_stats64;

#define IFNAMSIZ 16
#define MAX_ADDR_LEN 32
#define ETH_ALEN 6

// Interface flags.
#define IFF_UP 0x1
#define IFF_BROADCAST 0x2
#define IFF_NOARP 0x80
#define IFF_PROMISC 0x100
#define IFF_ALLMULTI 0x200
#define IFF_MULTICAST 0x1000

// Private flags.
#define IFF_LIVE_ADDR_CHANGE 0x8000
#define IFF_TX_SKB_SHARING 0x10000
#define IFF_NO_QUEUE 0x80000

// Name-assignment types.
#define NET_NAME_UNKNOWN 0
#define NET_NAME_ENUM 1
#define NET_NAME_USER 3

// Station-address assignment types.
#define NET_ADDR_PERM 0
#define NET_ADDR_RANDOM 1
#define NET_ADDR_SET 3

typedef uint64_t netdev_features_t;

enum netdev_tx {
  NETDEV_TX_OK = 0x00,
  NETDEV_TX_BUSY = 0x10,
};
typedef enum netdev_tx netdev_tx_t;

// Message classes of a driver's msg_enable mask.
#define NETIF_MSG_DRV 0x0001
#define NETIF_MSG_PROBE 0x0002
#define NETIF_MSG_LINK 0x0004
#define NETIF_MSG_TIMER 0x0008
#define NETIF_MSG_IFDOWN 0x0010
#define NETIF_MSG_IFUP 0x0020
#define NETIF_MSG_RX_ERR 0x0040
#define NETIF_MSG_TX_ERR 0x0080
#define NETIF_MSG_TX_QUEUED 0x0100
#define NETIF_MSG_INTR 0x0200
#define NETIF_MSG_TX_DONE 0x0400
#define NETIF_MSG_RX_STATUS 0x0800

// One unsigned machine word per counter.
struct net_device_stats {
  unsigned long rx_packets;
  unsigned long tx_packets;
  unsigned long rx_bytes;
  unsigned long tx_bytes;
  unsigned long rx_errors;
  unsigned long tx_errors;
  unsigned long rx_dropped;
  unsigned long tx_dropped;
  unsigned long multicast;
  unsigned long collisions;
  unsigned long rx_length_errors;
  unsigned long rx_over_errors;
  unsigned long rx_crc_errors;
  unsigned long rx_frame_errors;
  unsigned long rx_fifo_errors;
  unsigned long rx_missed_errors;
  unsigned long tx_aborted_errors;
  unsigned long tx_carrier_errors;
  unsigned long tx_fifo_errors;
  unsigned long tx_heartbeat_errors;
  unsigned long tx_window_errors;
};
static_assert(sizeof(net_device_stats) == 21 * sizeof(unsigned long));

struct netdev_hw_addr {
  struct netdev_hw_addr* next;
  unsigned char addr[MAX_ADDR_LEN];
};

struct netdev_hw_addr_list {
  struct netdev_hw_addr* first;
  int count;
};

// Bits of a transmit queue's state word.
#define __QUEUE_STATE_DRV_XOFF 0

struct netdev_queue {
  struct net_device* dev;
  unsigned long state;
  unsigned long trans_start;  // tick of the last transmit start
};

// Bits of a device's state word.
#define __LINK_STATE_START 0
#define __LINK_STATE_NOCARRIER 1

// Empty slots are null, so a driver names only the slots it fills.
struct net_device_ops {
  int (*ndo_init)(struct net_device* dev) = nullptr;
  void (*ndo_uninit)(struct net_device* dev) = nullptr;
  int (*ndo_open)(struct net_device* dev) = nullptr;
  int (*ndo_stop)(struct net_device* dev) = nullptr;
  netdev_tx_t (*ndo_start_xmit)(struct sk_buff* skb, struct net_device* dev) = nullptr;
  void (*ndo_set_rx_mode)(struct net_device* dev) = nullptr;
  int (*ndo_set_mac_address)(struct net_device* dev, void* address) = nullptr;
  int (*ndo_validate_addr)(struct net_device* dev) = nullptr;
  void (*ndo_tx_timeout)(struct net_device* dev, unsigned int txqueue) = nullptr;
  void (*ndo_get_stats64)(struct net_device* dev, struct rtnl_link_stats64* stats) = nullptr;
  struct net_device_stats* (*ndo_get_stats)(struct net_device* dev) = nullptr;
  void (*ndo_poll_controller)(struct net_device* dev) = nullptr;
  int (*ndo_change_carrier)(struct net_device* dev, bool new_carrier) = nullptr;
};

struct net_device {
  char name[IFNAMSIZ];
  unsigned long state;
  unsigned int flags;
  unsigned int priv_flags;
  netdev_features_t features;
  netdev_features_t hw_features;
  netdev_features_t hw_enc_features;
  const struct net_device_ops* netdev_ops;
  const struct ethtool_ops* ethtool_ops;
  const struct rtnl_link_ops* rtnl_link_ops;
  unsigned short type;
  unsigned short hard_header_len;
  unsigned short min_header_len;
  unsigned char addr_len;
  unsigned char addr_assign_type;
  unsigned char name_assign_type;
  bool needs_free_netdev;
  unsigned int mtu;
  unsigned int min_mtu;
  unsigned int max_mtu;
  unsigned int tx_queue_len;
  unsigned long base_addr;
  int irq;
  int watchdog_timeo;  // ticks without a transmit start before the timeout slot runs
  unsigned char dev_addr[MAX_ADDR_LEN];
  unsigned char broadcast[MAX_ADDR_LEN];
  struct netdev_hw_addr_list mc;
  struct netdev_queue* _tx;
  unsigned int num_tx_queues;
  unsigned int num_rx_queues;
  struct net_device_stats stats;
  struct pcpu_lstats* lstats;
  // Lock-debugging class of the queueing discipline's busy lock.
  struct lock_class_key* qdisc_tx_busylock;
};

// The private area starts at this alignment after the record.
#define NETDEV_ALIGN 32

static inline void* netdev_priv(const struct net_device* dev) {
  return (char*)dev + ((sizeof(struct net_device) + NETDEV_ALIGN - 1) & ~(size_t)(NETDEV_ALIGN - 1));
}

static inline void netdev_lockdep_set_classes(struct net_device* dev, struct lock_class_key* busylock) {
  dev->qdisc_tx_busylock = busylock;
}

static inline struct netdev_queue* netdev_get_tx_queue(const struct net_device* dev, unsigned int index) {
  return &dev->_tx[index];
}

static inline bool netif_running(const struct net_device* dev) {
  return __atomic_load_n(&dev->state, __ATOMIC_RELAXED) & (1ul << __LINK_STATE_START);
}

static inline int netdev_mc_count(const struct net_device* dev) { return dev->mc.count; }
static inline bool netdev_mc_empty(const struct net_device* dev) { return dev->mc.count == 0; }

#define netdev_for_each_mc_addr(ha, dev) for ((ha) = (dev)->mc.first; (ha); (ha) = (ha)->next)

// Transmit-queue control: atomic bit operations on queue 0's state word.
static inline void netif_tx_start_queue(struct netdev_queue* queue) {
  __atomic_fetch_and(&queue->state, ~(1ul << __QUEUE_STATE_DRV_XOFF), __ATOMIC_SEQ_CST);
}

static inline void netif_tx_stop_queue(struct netdev_queue* queue) {
  queue->trans_start = jiffies;
  __atomic_fetch_or(&queue->state, 1ul << __QUEUE_STATE_DRV_XOFF, __ATOMIC_SEQ_CST);
}

static inline bool netif_tx_queue_stopped(const struct netdev_queue* queue) {
  return __atomic_load_n(&queue->state, __ATOMIC_RELAXED) & (1ul << __QUEUE_STATE_DRV_XOFF);
}

static inline void txq_trans_update(struct netdev_queue* queue) {
  const unsigned long now = jiffies;
  if (queue->trans_start != now) queue->trans_start = now;
}

static inline void netif_start_queue(struct net_device* dev) { netif_tx_start_queue(netdev_get_tx_queue(dev, 0)); }
static inline void netif_stop_queue(struct net_device* dev) { netif_tx_stop_queue(netdev_get_tx_queue(dev, 0)); }
static inline bool netif_queue_stopped(const struct net_device* dev) {
  return netif_tx_queue_stopped(netdev_get_tx_queue(dev, 0));
}
static inline void netif_trans_update(struct net_device* dev) { txq_trans_update(netdev_get_tx_queue(dev, 0)); }

extern "C" {

// Allocates a device with `sizeof_priv` private bytes, its name pattern and
// queues, and runs `setup` on it; null when it cannot.
struct net_device* alloc_netdev_mqs(int sizeof_priv, const char* name, unsigned char name_assign_type,
                                    void (*setup)(struct net_device*), unsigned int txqs, unsigned int rxqs);
void free_netdev(struct net_device* dev);

// Clears the stopped state and lets the host hand frames to the device again.
void netif_tx_wake_queue(struct netdev_queue* queue);
// Tick of the device's last transmit start (the latest over its queues).
unsigned long dev_trans_start(struct net_device* dev);

}  // extern "C"

static inline void netif_wake_queue(struct net_device* dev) { netif_tx_wake_queue(netdev_get_tx_queue(dev, 0)); }
