// Driver information and timestamping capabilities, as the administrator's
// tools ask for them.
#pragma once

#include <stdint.h>

struct net_device;

struct ethtool_drvinfo {
  uint32_t cmd;
  char driver[32];
  char version[32];
  char fw_version[32];
  char bus_info[32];
};
static_assert(sizeof(ethtool_drvinfo) == 132);
static_assert(__builtin_offsetof(ethtool_drvinfo, driver) == 4);

// Timestamping capabilities.
#define SOF_TIMESTAMPING_TX_SOFTWARE (1u << 1)
#define SOF_TIMESTAMPING_RX_SOFTWARE (1u << 3)
#define SOF_TIMESTAMPING_SOFTWARE (1u << 4)

struct ethtool_ts_info {
  uint32_t cmd;
  uint32_t so_timestamping;
  int32_t phc_index;  // -1: no hardware clock
  uint32_t tx_types;
  uint32_t rx_filters;
};

struct ethtool_ops {
  void (*get_drvinfo)(struct net_device* dev, struct ethtool_drvinfo* info);
  int (*get_ts_info)(struct net_device* dev, struct ethtool_ts_info* info);
};

extern "C" {
// Software timestamps only, no hardware clock.
int ethtool_op_get_ts_info(struct net_device* dev, struct ethtool_ts_info* info);
}
