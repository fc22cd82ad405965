// Offload features of a network device: bits of netdev_features_t.
#pragma once

#include <stdint.h>

#define NETIF_F_BIT(n) ((uint64_t)1 << (n))

#define NETIF_F_SG NETIF_F_BIT(0)                     // tx-scatter-gather
#define NETIF_F_HW_CSUM NETIF_F_BIT(3)                // tx-checksum-ip-generic
#define NETIF_F_HIGHDMA NETIF_F_BIT(5)                // highdma
#define NETIF_F_FRAGLIST NETIF_F_BIT(6)               // tx-scatter-gather-fraglist
#define NETIF_F_LLTX NETIF_F_BIT(12)                  // tx-lockless
#define NETIF_F_TSO NETIF_F_BIT(16)                   // tx-tcp-segmentation
#define NETIF_F_TSO_ECN NETIF_F_BIT(18)               // tx-tcp-ecn-segmentation
#define NETIF_F_TSO_MANGLEID NETIF_F_BIT(19)          // tx-tcp-mangleid-segmentation
#define NETIF_F_TSO6 NETIF_F_BIT(20)                  // tx-tcp6-segmentation
#define NETIF_F_GSO_GRE NETIF_F_BIT(22)               // tx-gre-segmentation
#define NETIF_F_GSO_GRE_CSUM NETIF_F_BIT(23)          // tx-gre-csum-segmentation
#define NETIF_F_GSO_IPXIP4 NETIF_F_BIT(24)            // tx-ipxip4-segmentation
#define NETIF_F_GSO_IPXIP6 NETIF_F_BIT(25)            // tx-ipxip6-segmentation
#define NETIF_F_GSO_UDP_TUNNEL NETIF_F_BIT(26)        // tx-udp_tnl-segmentation
#define NETIF_F_GSO_UDP_TUNNEL_CSUM NETIF_F_BIT(27)   // tx-udp_tnl-csum-segmentation
#define NETIF_F_GSO_SCTP NETIF_F_BIT(30)              // tx-sctp-segmentation
#define NETIF_F_GSO_UDP_L4 NETIF_F_BIT(33)            // tx-udp-segmentation
#define NETIF_F_GSO_FRAGLIST NETIF_F_BIT(34)          // tx-gso-list
