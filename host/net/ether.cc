/*
 * Ethernet helpers for network drivers: ether_setup fills in a device's defaults, two functions
 * check or change the station address, and eth_type_trans strips and classifies a received frame.
 */
#include <orvik/errno.h>
#include <orvik/etherdevice.h>
#include <orvik/export.h>
#include <orvik/skbuff.h>

#include <cstring>

#include "kernel/faults.h"

namespace {
constexpr unsigned short arphrd_ether = 1;
constexpr unsigned int ether_min_mtu = 68;
constexpr unsigned int ether_queue_length = 1000;

// Swaps unconditionally, which yields network order on a little-endian host: 0x0800 becomes
// 0x0008.
uint16_t network_order(uint16_t value) { return static_cast<uint16_t>(value >> 8 | value << 8); }
}  // namespace

extern "C" {

void ether_setup(struct net_device* dev) {
  dev->type = arphrd_ether;
  dev->hard_header_len = ETH_HLEN;
  dev->min_header_len = ETH_HLEN;
  dev->mtu = ETH_DATA_LEN;
  dev->min_mtu = ether_min_mtu;
  dev->max_mtu = ETH_DATA_LEN;
  dev->addr_len = ETH_ALEN;
  dev->tx_queue_len = ether_queue_length;
  // Replaces all flags, whereas priv_flags below keeps the bits it already had.
  dev->flags = IFF_BROADCAST | IFF_MULTICAST;
  dev->priv_flags |= IFF_TX_SKB_SHARING;
  std::memset(dev->broadcast, 0xff, ETH_ALEN);
}
EXPORT_SYMBOL(ether_setup);

int eth_validate_addr(struct net_device* dev) {
  return is_valid_ether_addr(dev->dev_addr) ? 0 : -EADDRNOTAVAIL;
}
EXPORT_SYMBOL(eth_validate_addr);

int eth_mac_addr(struct net_device* dev, void* address) {
  const auto* sa = static_cast<const struct sockaddr*>(address);
  // Comes before the address check, so a running device answers -EBUSY even to an invalid address.
  if (netif_running(dev) && !(dev->priv_flags & IFF_LIVE_ADDR_CHANGE)) return -EBUSY;
  const auto* bytes = reinterpret_cast<const uint8_t*>(sa->sa_data);
  if (!is_valid_ether_addr(bytes)) return -EADDRNOTAVAIL;
  std::memcpy(dev->dev_addr, bytes, ETH_ALEN);
  return 0;
}
EXPORT_SYMBOL(eth_mac_addr);

uint16_t eth_type_trans(struct sk_buff* skb, struct net_device* dev) {
  skb->dev = dev;
  if (skb->len < ETH_HLEN) {
    host::report_fault("eth_type_trans on a buffer shorter than an Ethernet header");
    return 0;
  }
  // Kept as an offset from head and taken before data moves, so the header can still be found
  // afterwards.
  skb->mac_header = static_cast<unsigned int>(skb->data - skb->head);
  const uint8_t* header = skb->data;
  skb->data += ETH_HLEN;
  skb->len -= ETH_HLEN;

  // The broadcast address is also a multicast address, so the group test comes first and broadcast
  // is singled out within it.
  if (is_multicast_ether_addr(header))
    skb->pkt_type = is_broadcast_ether_addr(header) ? PACKET_BROADCAST : PACKET_MULTICAST;
  else if (std::memcmp(header, dev->dev_addr, ETH_ALEN) != 0)
    skb->pkt_type = PACKET_OTHERHOST;
  else
    skb->pkt_type = PACKET_HOST;

  // Bytes 12 and 13 are a type from ETH_P_802_3_MIN up and a length below it; a length is not
  // returned, only the kind of 802 frame.
  const uint16_t type = static_cast<uint16_t>(header[12] << 8 | header[13]);
  if (type >= ETH_P_802_3_MIN) return network_order(type);
  // Without a type field: raw 802.3 starts its payload with 0xffff.
  if (skb->len >= 2 && skb->data[0] == 0xff && skb->data[1] == 0xff) return network_order(ETH_P_802_3);
  return network_order(ETH_P_802_2);
}
EXPORT_SYMBOL(eth_type_trans);

}  // extern "C"
