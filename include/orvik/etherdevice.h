// Ethernet devices: the defaults of an Ethernet interface and its station
// address.
#pragma once

#include <stdint.h>

#include <orvik/netdevice.h>

#define ETH_HLEN 14
#define ETH_ZLEN 60
#define ETH_DATA_LEN 1500
#define ETH_FRAME_LEN 1514
#define ETH_P_802_3 0x0001
#define ETH_P_802_2 0x0004
#define ETH_P_802_3_MIN 0x0600

struct sockaddr {
  unsigned short sa_family;
  char sa_data[14];
};

static inline bool is_zero_ether_addr(const uint8_t* addr) {
  return (addr[0] | addr[1] | addr[2] | addr[3] | addr[4] | addr[5]) == 0;
}
static inline bool is_multicast_ether_addr(const uint8_t* addr) { return addr[0] & 0x01; }
static inline bool is_broadcast_ether_addr(const uint8_t* addr) {
  return (addr[0] & addr[1] & addr[2] & addr[3] & addr[4] & addr[5]) == 0xff;
}
static inline bool is_valid_ether_addr(const uint8_t* addr) {
  return !is_multicast_ether_addr(addr) && !is_zero_ether_addr(addr);
}

extern "C" {

// Ethernet defaults: type, header length, MTU limits, address length,
// queue length, broadcast and multicast flags, broadcast address.
void ether_setup(struct net_device* dev);
// `address` is a struct sockaddr; -EBUSY while running unless the device
// allows live changes, -EADDRNOTAVAIL for a group or zero address.
int eth_mac_addr(struct net_device* dev, void* address);
// 0 for a valid station address, -EADDRNOTAVAIL otherwise.
int eth_validate_addr(struct net_device* dev);

}  // extern "C"
