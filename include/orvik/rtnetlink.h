// Link types and the network configuration lock.
#pragma once

#include <stdint.h>

struct net_device;
struct netlink_ext_ack;

// One attribute of a link request: a 4-byte header, then the payload.
struct nlattr {
  uint16_t nla_len;  // header included
  uint16_t nla_type;
};
static_assert(sizeof(nlattr) == 4);

#define NLA_HDRLEN 4
#define IFLA_ADDRESS 1
#define IFLA_MAX 64

static inline void* nla_data(const struct nlattr* nla) { return (char*)nla + NLA_HDRLEN; }
static inline int nla_len(const struct nlattr* nla) { return nla->nla_len - NLA_HDRLEN; }

struct rtnl_link_ops {
  const char* kind;
  uint32_t priv_size;
  void (*setup)(struct net_device* dev);
  unsigned int maxtype;
  const void* policy;
  // tb holds the request's link attributes by type, data its kind-specific
  // ones; both are indexed from 0 and null where absent.
  int (*validate)(struct nlattr* tb[], struct nlattr* data[], struct netlink_ext_ack* extack);
};

extern "C" {

void rtnl_lock(void);
void rtnl_unlock(void);

// The caller holds pernet_ops_rwsem for writing and the configuration lock.
int __rtnl_link_register(struct rtnl_link_ops* ops);
// Also removes every device of the type. Same locks as above.
void __rtnl_link_unregister(struct rtnl_link_ops* ops);
// Takes both locks itself.
void rtnl_link_unregister(struct rtnl_link_ops* ops);
}
