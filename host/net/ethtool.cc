/*
 * Answers the timestamping query for devices that stamp packets in software only.
 */
#include <orvik/ethtool.h>
#include <orvik/export.h>

#include <cstring>

extern "C" int ethtool_op_get_ts_info(struct net_device*, struct ethtool_ts_info* info) {
  // Saved because the memset wipes the request along with the reply.
  const uint32_t cmd = info->cmd;
  std::memset(info, 0, sizeof *info);
  info->cmd = cmd;
  info->so_timestamping = SOF_TIMESTAMPING_TX_SOFTWARE | SOF_TIMESTAMPING_RX_SOFTWARE | SOF_TIMESTAMPING_SOFTWARE;
  // Index -1 means no hardware clock.
  info->phc_index = -1;
  return 0;
}
EXPORT_SYMBOL(ethtool_op_get_ts_info);
