/*
 * Plays the stack on both sides of a driver: stack_transmit passes a frame down, and netif_rx
 * copies what comes up into a per-device list that tests collect. One mutex guards those lists.
 */
#include "net/stack.h"

#include <orvik/etherdevice.h>
#include <orvik/export.h>
#include <orvik/skbuff.h>

#include <map>
#include <mutex>

#include "kernel/irq.h"
#include "net/skbuff.h"

namespace host {
namespace {

std::mutex received_lock;
std::map<net_device*, std::vector<received_frame>> received;

}  // namespace

std::vector<received_frame> take_received_frames(net_device* dev) {
  std::lock_guard guard(received_lock);
  std::vector<received_frame> frames;
  frames.swap(received[dev]);
  return frames;
}

void drop_received_frames(net_device* dev) {
  std::lock_guard guard(received_lock);
  // Removes the entry itself, so a later device at the same address does not inherit old frames.
  received.erase(dev);
}

int stack_transmit(net_device* dev, const std::vector<uint8_t>& frame, uint8_t tx_flags) {
  if (!netif_running(dev) || netif_queue_stopped(dev)) return not_handed_over;
  // With an mtu of 1500 and a 14-byte header, 14 to 1514 bytes pass.
  if (frame.size() < ETH_HLEN || frame.size() > dev->mtu + dev->hard_header_len) return not_handed_over;
  sk_buff* skb = make_tx_skb(dev, frame, tx_flags);
  if (!skb) return not_handed_over;
  const netdev_tx_t result = dev->netdev_ops->ndo_start_xmit(skb, dev);
  // After any other result the buffer is the driver's and may already be freed, so it is not
  // touched.
  if (result == NETDEV_TX_BUSY) free_skb(skb);
  deliver_pending_irqs();
  return result;
}

}  // namespace host

extern "C" int netif_rx(struct sk_buff* skb) {
  // Starts at the link header, which eth_type_trans has already stripped from data. For a 60-byte
  // frame, mac_header 0, data at 14 and len 46 give all 60 bytes back.
  const unsigned char* start = skb->head + skb->mac_header;
  host::received_frame frame{std::vector<uint8_t>(start, static_cast<const unsigned char*>(skb->data + skb->len)), skb->protocol, skb->pkt_type};
  {
    std::lock_guard guard(host::received_lock);
    host::received[skb->dev].push_back(std::move(frame));
  }
  host::free_skb(skb);
  return 0;
}
EXPORT_SYMBOL(netif_rx);
