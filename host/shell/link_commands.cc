// Shell commands for network links: creating and removing links of a kind,
// bringing interfaces up and down, sending frames, and the interface list
// with statistics.
#include <orvik/netdev_register.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "net/netdev_registry.h"
#include "net/netdevice.h"
#include "net/rtnl_link.h"
#include "net/stack.h"
#include "shell/shell.h"

namespace host::shell {
namespace {

// "02:00:00:00:00:01": any number of bytes, so that the link type judges it.
bool parse_address(const std::string& text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  size_t at = 0;
  while (at < text.size()) {
    unsigned value;
    int used = 0;
    if (std::sscanf(text.c_str() + at, "%2x%n", &value, &used) != 1 || used != 2) return false;
    bytes.push_back(static_cast<uint8_t>(value));
    at += 2;
    if (at == text.size()) break;
    if (text[at] != ':') return false;
    ++at;
    if (at == text.size()) return false;
  }
  return true;
}

std::string format_address(const net_device* dev) {
  std::string text;
  char byte[4];
  for (unsigned i = 0; i < dev->addr_len && i < MAX_ADDR_LEN; ++i) {
    std::snprintf(byte, sizeof byte, i ? ":%02x" : "%02x", dev->dev_addr[i]);
    text += byte;
  }
  return text;
}

bool parse_count(const std::string& text, unsigned long& value) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoul(text);
  return true;
}

int fail(std::ostream& out, int error) {
  out << "error " << error << "\n";
  return 1;
}

net_device* named(const std::string& name, std::ostream& out) {
  net_device* dev = find_net_device(name);
  if (!dev) out << "no interface " << name << "\n";
  return dev;
}

int link_add(const words& arguments, std::ostream& out) {
  // link add KIND [NAME] [address XX:XX:...]
  link_request request;
  request.kind = arguments[2];
  size_t at = 3;
  if (at < arguments.size() && arguments[at] != "address") request.name = arguments[at++];
  if (at < arguments.size()) {
    std::vector<uint8_t> bytes;
    if (arguments[at] != "address" || at + 2 != arguments.size() || !parse_address(arguments[at + 1], bytes)) {
      out << "usage: link add KIND [NAME] [address XX:XX:XX:XX:XX:XX]\n";
      return 1;
    }
    request.address = bytes;
  }
  const link_result result = create_link(request);
  if (result.error) return fail(out, result.error);
  out << "added " << result.name << "\n";
  return 0;
}

int link(const words& arguments, std::ostream& out) {
  const std::string verb = arguments.size() > 1 ? arguments[1] : "";
  if (verb == "add" && arguments.size() >= 3) return link_add(arguments, out);
  if (verb == "del" && arguments.size() == 3) {
    if (int err = remove_link(arguments[2])) return fail(out, err);
    out << "removed " << arguments[2] << "\n";
    return 0;
  }
  if (verb == "set" && arguments.size() == 4 && (arguments[3] == "up" || arguments[3] == "down")) {
    net_device* dev = named(arguments[2], out);
    if (!dev) return 1;
    if (arguments[3] == "down") {
      close_netdev(dev);
    } else if (int err = open_netdev(dev)) {
      return fail(out, err);
    }
    return 0;
  }
  if (verb == "xmit" && (arguments.size() == 4 || arguments.size() == 5)) {
    net_device* dev = named(arguments[2], out);
    if (!dev) return 1;
    unsigned long length = 0;
    unsigned long count = 1;
    if (!parse_count(arguments[3], length) || (arguments.size() == 5 && !parse_count(arguments[4], count))) {
      out << "usage: link xmit NAME LENGTH [COUNT]\n";
      return 1;
    }
    for (unsigned long i = 0; i < count; ++i) {
      const int result = stack_transmit(dev, std::vector<uint8_t>(length));
      if (result != 0) return fail(out, result);
    }
    return 0;
  }
  out << "usage: link add KIND [NAME] [address XX:XX:XX:XX:XX:XX] | link del NAME"
         " | link set NAME up|down | link xmit NAME LENGTH [COUNT]\n";
  return 1;
}

int links(const words&, std::ostream& out) {
  for (const std::string& name : net_device_names()) {
    net_device* dev = find_net_device(name);
    if (!dev) continue;
    const rtnl_link_stats64 stats = read_net_device_stats(dev);
    out << name << ": flags 0x" << std::hex << dev->flags << std::dec << " mtu " << dev->mtu << " address "
        << format_address(dev) << (netif_carrier_ok(dev) ? " carrier" : " no-carrier") << "\n"
        << "  rx packets " << stats.rx_packets << " bytes " << stats.rx_bytes << "  tx packets "
        << stats.tx_packets << " bytes " << stats.tx_bytes << "\n";
  }
  return 0;
}

const bool registered =
    add_command({"link", "link add|del|set|xmit ...",
                 "add a link of a kind (with or without an address), remove it, bring it up or down, send "
                 "frames",
                 link}) &&
    add_command({"links", "links", "list the interfaces with their statistics", links});

}  // namespace
}  // namespace host::shell
