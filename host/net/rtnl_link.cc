// Link types: registration under both configuration locks, link creation
// with its attributes, and removal of a type together with its devices.
#include "rtnl_link.h"

#include <orvik/errno.h>
#include <orvik/export.h>
#include <orvik/netdev_register.h>
#include <orvik/rtnetlink.h>
#include <orvik/rwsem.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "net/netdev_registry.h"
#include "net/rtnl_lock.h"

namespace host {
namespace {

// Written with both locks held; the mutex lets readers in without them.
std::mutex kinds_lock;
std::vector<rtnl_link_ops*> link_types;

// Each missing lock is reported separately, and the function then returns, so the caller carries
// on either way.
void require_both_locks(const char* service) {
  if (!pernet_ops_held()) lock_order_report(std::string(service) + " called without pernet_ops_rwsem");
  if (!rtnl_held()) lock_order_report(std::string(service) + " called without the configuration lock");
}

// Takes and releases kinds_lock itself, so the caller must not hold it. The returned pointer
// outlives that guard: unregistering a type requires the configuration lock, which create_link
// holds until it is done with the type.
rtnl_link_ops* find_kind(const std::string& kind) {
  std::lock_guard guard(kinds_lock);
  for (rtnl_link_ops* ops : link_types)
    if (kind == ops->kind) return ops;
  return nullptr;
}

link_result create_locked(const link_request& request) {
  rtnl_link_ops* ops = find_kind(request.kind);
  if (!ops) return {-EOPNOTSUPP, {}};
  // A name of exactly IFNAMSIZ characters is refused as well, because the terminating zero needs a
  // place.
  if (request.name.size() >= IFNAMSIZ) return {-EINVAL, {}};

  nlattr* tb[IFLA_MAX + 1] = {};
  nlattr* data[IFLA_MAX + 1] = {};
  std::vector<uint8_t> address_attr;
  if (request.address) {
    // The attribute's length is a 16-bit field that counts header and payload together; a larger
    // payload would be cut short by the cast below.
    if (request.address->size() > 0xffff - NLA_HDRLEN) return {-EINVAL, {}};
    address_attr.resize(NLA_HDRLEN + request.address->size());
    nlattr header{static_cast<uint16_t>(address_attr.size()), IFLA_ADDRESS};
    std::memcpy(address_attr.data(), &header, sizeof header);
    std::copy(request.address->begin(), request.address->end(), address_attr.begin() + NLA_HDRLEN);
    // The table only points into address_attr, so that vector has to stay alive and unresized
    // until validate has returned.
    tb[IFLA_ADDRESS] = reinterpret_cast<nlattr*>(address_attr.data());
  }
  // The type sees a null entry for everything but the address, and any non-zero answer ends the
  // request. Nothing has been allocated yet, so there is nothing to undo.
  if (ops->validate) {
    if (int err = ops->validate(tb, data, nullptr)) return {err, {}};
  }
  // A device takes at most MAX_ADDR_LEN address bytes whatever the type let through.
  if (request.address && request.address->size() > MAX_ADDR_LEN) return {-EINVAL, {}};

  // Without a name, a kind "abc" asks for the pattern "abc%d".
  const std::string name = request.name.empty() ? std::string(ops->kind) + "%d" : request.name;
  net_device* dev = alloc_netdev_mqs(static_cast<int>(ops->priv_size), name.c_str(),
                                     request.name.empty() ? NET_NAME_ENUM : NET_NAME_USER, ops->setup, 1, 1);
  if (!dev) return {-ENOMEM, {}};
  // The type's setup has already run inside the allocation, so the address copied below replaces
  // whatever setup chose. Both must be in place before registration looks at the device.
  dev->rtnl_link_ops = ops;
  if (request.address) {
    std::memcpy(dev->dev_addr, request.address->data(), request.address->size());
    dev->addr_assign_type = NET_ADDR_SET;
  }
  // A device that failed to register still belongs to this function and has to be freed here.
  if (int err = register_netdevice(dev); err < 0) {
    free_netdev(dev);
    return {err, {}};
  }
  return {0, dev->name};
}

}  // namespace

link_result create_link(const link_request& request) {
  rtnl_lock();
  link_result result = create_locked(request);
  rtnl_unlock();
  return result;
}

int remove_link(const std::string& name) {
  rtnl_lock();
  int err = 0;
  net_device* dev = find_net_device(name);
  if (!dev)
    err = -ENODEV;
  else if (!dev->rtnl_link_ops)
    err = -EOPNOTSUPP;
  else
    unregister_netdevice(dev);
  rtnl_unlock();
  return err;
}

std::vector<std::string> link_kinds() {
  std::lock_guard guard(kinds_lock);
  std::vector<std::string> kinds;
  for (rtnl_link_ops* ops : link_types) kinds.emplace_back(ops->kind);
  return kinds;
}

}  // namespace host

extern "C" int __rtnl_link_register(struct rtnl_link_ops* ops) {
  host::require_both_locks("__rtnl_link_register");
  if (!ops->kind || !ops->setup) return -EINVAL;
  if (host::find_kind(ops->kind)) return -EEXIST;
  std::lock_guard guard(host::kinds_lock);
  host::link_types.push_back(ops);
  return 0;
}
EXPORT_SYMBOL(__rtnl_link_register);

extern "C" void __rtnl_link_unregister(struct rtnl_link_ops* ops) {
  host::require_both_locks("__rtnl_link_unregister");
  // Works from names and looks each one up again, so a device that has gone in the meantime is
  // skipped.
  for (const std::string& name : host::net_device_names()) {
    net_device* dev = host::find_net_device(name);
    if (dev && dev->rtnl_link_ops == ops) unregister_netdevice(dev);
  }
  // The type leaves the list only after its devices are gone, and kinds_lock is not held while
  // they are removed. A type that was never registered erases nothing.
  std::lock_guard guard(host::kinds_lock);
  std::erase(host::link_types, ops);
}
EXPORT_SYMBOL(__rtnl_link_unregister);

extern "C" void rtnl_link_unregister(struct rtnl_link_ops* ops) {
  // The semaphore ranks before the configuration lock; the release runs in reverse.
  down_write(&pernet_ops_rwsem);
  rtnl_lock();
  __rtnl_link_unregister(ops);
  rtnl_unlock();
  up_write(&pernet_ops_rwsem);
}
EXPORT_SYMBOL(rtnl_link_unregister);
