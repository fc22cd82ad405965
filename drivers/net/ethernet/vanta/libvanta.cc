// The chip-independent core of the drivers for the register-paged Ethernet
// controllers: network-device operations, chip initialisation, the receive
// ring walk, the two-buffer transmit scheme, the multicast filter and the
// statistics. Board drivers supply card-memory access and reset.
#include <stdint.h>

#include <orvik/crc32.h>
#include <orvik/delay.h>
#include <orvik/dynamic_debug.h>
#include <orvik/etherdevice.h>
#include <orvik/interrupt.h>
#include <orvik/io.h>
#include <orvik/jiffies.h>
#include <orvik/module.h>
#include <orvik/moduleparam.h>
#include <orvik/netdev_printk.h>
#include <orvik/netdevice.h>
#include <orvik/printk.h>
#include <orvik/skbuff.h>
#include <orvik/spinlock.h>
#include <orvik/string.h>

#include "vanta.h"
#include "vanta_regs.h"

using namespace vanta;

// Drives one controller through a paged register window and a pair of staging buffers in card
// memory, with the per-device record tying the paths together. Opening a device programs the chip
// and starts the queue. The transmit path copies a frame into a free buffer and either sends it or
// leaves it for the completion interrupt to start. The interrupt service loops over the status
// register, walking the receive ring, completing transmits and adding up tallies. These paths
// share reg_lock, which covers the register page selection as well as the tx1, tx2, txing and
// ring_read_page fields, so a page 1 access must return to page 0 before the lock is dropped.
#define netdev_dbg(dev, fmt, ...) dynamic_netdev_dbg(dev, fmt, ##__VA_ARGS__)

static int msg_enable;
module_param(msg_enable, int, 0444);
MODULE_PARM_DESC(msg_enable, "Debug message level (see orvik/netdevice for bitmap)");

static int version_printed;
static const char version[] = "vanta.cc:v1.10cvs 9/23/94 the Orvik network developers\n";

namespace {

// Default transmit watchdog period in jiffies, used by ei_open only when the device has none set.
constexpr int watchdog_ticks = 50;
constexpr int min_frame = ETH_ZLEN;
// Both limits are inclusive and apply to the ring header's count less its four header bytes, so
// counts 64 to 1522 pass.
constexpr int max_frame = 1518;
constexpr int max_interrupt_passes = 11;
constexpr int max_receive_passes = 9;
constexpr uint32_t default_msg_enable = NETIF_MSG_DRV | NETIF_MSG_PROBE | NETIF_MSG_RX_ERR | NETIF_MSG_TX_ERR;

uint8_t reg_read(const net_device* dev, unsigned offset) { return inb(dev->base_addr + offset); }
void reg_write(const net_device* dev, unsigned offset, uint8_t value) { outb(value, dev->base_addr + offset); }

// Turns a number of message classes into a mask of that many low bits: 7 gives 0x7f and 0 turns
// all of them off. A negative value becomes a large unsigned one, so it takes the default along
// with 32 and above, which also keeps the shift below the width of the type.
uint32_t msg_enable_mask(int n) {
  if (static_cast<unsigned>(n) >= 32) return default_msg_enable;
  return (1u << n) - 1;
}

// Adds what the three tally registers hold to the running statistics. The caller holds reg_lock
// with page 0 selected, since these offsets mean other registers on other pages.
void read_tallies(net_device* dev) {
  dev->stats.rx_frame_errors += reg_read(dev, reg_tally_frame);
  dev->stats.rx_crc_errors += reg_read(dev, reg_tally_crc);
  dev->stats.rx_missed_errors += reg_read(dev, reg_tally_missed);
}

// The top three bits of the bit-reversed CRC choose the filter byte and the next three the bit
// within it. A hash starting 101 011 sets bit 3 of byte 5, that is, it ORs 0x08 into filter[5].
// Addresses may share a bit, and bits are only ever added here, so the caller clears the filter
// first.
void set_multicast_bit(const uint8_t* address, uint8_t* filter) {
  const uint32_t hash = bitrev32(crc32_le(0xffffffffu, address, ETH_ALEN));
  filter[hash >> 29] |= static_cast<uint8_t>(1u << ((hash >> 26) & 7));
}

// The end page is exclusive: with a ring of 0x46 to 0x60, page 0x5f is inside and 0x60 is not.
bool in_ring(const ei_priv* ei, int page) { return page >= ei->ring_first_page && page < ei->ring_end_page; }

// The page the walk goes on at for a header's next page: one outside the
// ring, on either side, restarts it at the ring's first page instead of
// reading card memory that is not ring.
uint8_t walk_page(const ei_priv* ei, uint8_t next) { return in_ring(ei, next) ? next : ei->ring_first_page; }

// Pages forward round the ring from one ring page to another.
int pages_ahead(const ei_priv* ei, int from, int to) {
  // A target behind the start is reached round the ring's end, so one ring length is added. In a
  // ring of 0x46 to 0x60, going from 0x5e to 0x47 gives -23 + 26 = 3 pages.
  return to >= from ? to - from : to - from + ei->ring_end_page - ei->ring_first_page;
}

}  // namespace

// Setup callback handed to alloc_netdev_mqs, so the lock and the message mask are ready before the
// board driver gets the device.
static void ethdev_setup(struct net_device* dev) {
  ei_priv* ei = ei_local(dev);
  ether_setup(dev);
  spin_lock_init(&ei->reg_lock);
  ei->msg_enable = msg_enable_mask(msg_enable);
  // The counter moves only when the driver class is on, so the banner appears once, with the first
  // device that is allowed to print it.
  if ((ei->msg_enable & NETIF_MSG_DRV) && version_printed++ == 0) _printk(KERN_INFO "%s", version);
}

// Rebuilds the hash filter from the device's flags and address list, loads it and then picks the
// receive mode. The caller must keep others off the registers, because page 1 is selected for part
// of the time.
static void do_set_multicast_list(struct net_device* dev) {
  ei_priv* ei = ei_local(dev);
  if (dev->flags & (IFF_PROMISC | IFF_ALLMULTI)) {
    // All ones lets every hash value through, so no address list is needed.
    for (uint8_t& byte : ei->mcast_filter) byte = 0xff;
  } else {
    for (uint8_t& byte : ei->mcast_filter) byte = 0;
    netdev_hw_addr* ha;
    netdev_for_each_mc_addr(ha, dev) set_multicast_bit(ha->addr, ei->mcast_filter);
  }
  // On a running device the receiver first drops to the mode used when no multicast is wanted, so
  // that the filter is not applied while its eight bytes are being replaced.
  if (netif_running(dev)) reg_write(dev, reg_rx_config, rcr_broadcast);
  reg_write(dev, reg_command, cmd_page1);
  for (unsigned i = 0; i < 8; ++i) reg_write(dev, reg_multicast + i, ei->mcast_filter[i]);
  // The receive configuration below is a page 0 register, so the page must be switched back before
  // it is written.
  reg_write(dev, reg_command, cmd_page0);
  // Promiscuous mode wins over all-multicast, and multicast reception is turned on only when a
  // flag or a listed address asks for it.
  if (dev->flags & IFF_PROMISC)
    reg_write(dev, reg_rx_config, rcr_promiscuous);
  else if ((dev->flags & IFF_ALLMULTI) || !netdev_mc_empty(dev))
    reg_write(dev, reg_rx_config, rcr_multicast);
  else
    reg_write(dev, reg_rx_config, rcr_broadcast);
}

// The caller holds reg_lock or otherwise owns the controller.
static void __NSvanta_init(struct net_device* dev, int startp) {
  ei_priv* ei = ei_local(dev);
  uint8_t data_config = dcr_byte;
  if (ei->wide_bus) data_config = ei->big_endian ? dcr_word_big_endian : dcr_word;

  // The chip is stopped before its buffers and ring are moved, and it stays in monitor mode and
  // loopback until the end, so nothing is received into a half-configured ring.
  reg_write(dev, reg_command, cmd_stop);
  reg_write(dev, reg_data_config, data_config);
  reg_write(dev, reg_remote_count_low, 0);
  reg_write(dev, reg_remote_count_high, 0);
  reg_write(dev, reg_rx_config, rcr_monitor);
  reg_write(dev, reg_tx_config, tcr_loopback);
  reg_write(dev, reg_tx_page, ei->tx_first_page);
  reg_write(dev, reg_page_start, ei->ring_first_page);
  // The boundary stays one page behind the next page to read. With a ring of 0x4c to 0x80 it
  // becomes 0x7f; ei_receive adds one, wraps 0x80 to 0x4c and meets the current page set below,
  // which means an empty ring.
  reg_write(dev, reg_boundary, static_cast<uint8_t>(ei->ring_end_page - 1));
  ei->ring_read_page = ei->ring_first_page;
  reg_write(dev, reg_page_stop, ei->ring_end_page);
  // Old status is acknowledged and every source masked, so a chip that is not started again stays
  // quiet.
  reg_write(dev, reg_isr, isr_all);
  reg_write(dev, reg_imr, imr_none);

  // The station address and the current page are page 1 registers; this command selects that page
  // while keeping the chip stopped.
  reg_write(dev, reg_command, cmd_page1_stopped);
  for (unsigned i = 0; i < ETH_ALEN; ++i) {
    reg_write(dev, reg_station + i, dev->dev_addr[i]);
    // The address is read back only when probe messages are on, and a mismatch is reported without
    // stopping the initialisation.
    if ((ei->msg_enable & NETIF_MSG_PROBE) && reg_read(dev, reg_station + i) != dev->dev_addr[i])
      netdev_err(dev, "Hw. address read/write mismap %d\n", i);
  }
  reg_write(dev, reg_current_page, ei->ring_first_page);
  reg_write(dev, reg_command, cmd_stop);

  // Both transmit buffers become free, so a frame that was staged or being sent is forgotten, not
  // completed.
  ei->txing = 0;
  ei->tx1 = 0;
  ei->tx2 = 0;
  // With startp zero the function ends here, leaving the chip stopped and masked, which is how
  // ei_close shuts it down.
  if (startp) {
    reg_write(dev, reg_isr, isr_all);
    reg_write(dev, reg_imr, imr_all);
    reg_write(dev, reg_command, cmd_start);
    reg_write(dev, reg_tx_config, tcr_normal);
    reg_write(dev, reg_rx_config, rcr_broadcast);
    // Comes last because it replaces the plain broadcast mode with the one the device's flags and
    // address list call for.
    do_set_multicast_list(dev);
  }
}

// The transmit page and count registers, then the transmit command; nothing
// when the controller is still sending.
static void trigger_send(struct net_device* dev, unsigned int length, int start_page) {
  reg_write(dev, reg_command, cmd_page0);
  // Loading the count and page registers during a transmission would disturb the frame being sent,
  // so the request is refused with a warning.
  if (reg_read(dev, reg_command) & cmd_transmitting) {
    netdev_warn(dev, "trigger_send() called with the transmitter busy\n");
    return;
  }
  // The length goes out as two bytes: 1514, or 0x05ea, is written as 0xea and then 0x05.
  reg_write(dev, reg_tx_count_low, static_cast<uint8_t>(length & 0xff));
  reg_write(dev, reg_tx_count_high, static_cast<uint8_t>(length >> 8));
  reg_write(dev, reg_tx_page, static_cast<uint8_t>(start_page));
  reg_write(dev, reg_command, cmd_transmit);
}

// Transmit completion, with reg_lock held: frees the buffer that was on the
// wire, starts the staged one and counts the result.
static void ei_tx_intr(struct net_device* dev) {
  ei_priv* ei = ei_local(dev);
  // The status must be read before the other buffer is started below, since it describes the frame
  // that has just ended.
  const uint8_t status = reg_read(dev, reg_tsr);
  reg_write(dev, reg_isr, isr_tx);
  --ei->tx_queued;

  // A buffer's field is 0 when free, positive with the length of a staged frame, and -1 while that
  // frame is being sent. The negative one therefore tells which buffer has finished. In lasttx, 1
  // and 2 mark a buffer started here, -1 and -2 one started by the transmit path.
  if (ei->tx1 < 0) {
    if (ei->lasttx != 1 && ei->lasttx != -1)
      _printk(KERN_ERR "%s: bogus last_tx_buffer %d, tx1=%d\n", ei->board_name, ei->lasttx, ei->tx1);
    ei->tx1 = 0;
    if (ei->tx2 > 0) {
      ei->txing = 1;
      trigger_send(dev, ei->tx2, ei->tx_first_page + tx_buffer_pages);
      // This frame was started here and not by the stack, so the watchdog's start time has to be
      // renewed by hand.
      netif_trans_update(dev);
      ei->tx2 = -1;
      ei->lasttx = 2;
    } else {
      // Nothing was staged: 20 records that buffer 1 finished last with the transmitter now idle,
      // as 10 does below for buffer 2. Clearing txing lets the next transmit call send at once.
      ei->lasttx = 20;
      ei->txing = 0;
    }
  } else if (ei->tx2 < 0) {
    // The mirror image of the branch above, with the buffers swapped.
    if (ei->lasttx != 2 && ei->lasttx != -2)
      _printk(KERN_ERR "%s: bogus last_tx_buffer %d, tx2=%d\n", ei->board_name, ei->lasttx, ei->tx2);
    ei->tx2 = 0;
    if (ei->tx1 > 0) {
      ei->txing = 1;
      trigger_send(dev, ei->tx1, ei->tx_first_page);
      netif_trans_update(dev);
      ei->tx1 = -1;
      ei->lasttx = 1;
    } else {
      ei->lasttx = 10;
      ei->txing = 0;
    }
  }

  if (status & tsr_collided) ++dev->stats.collisions;
  if (status & tsr_sent) {
    ++dev->stats.tx_packets;
  } else {
    ++dev->stats.tx_errors;
    if (status & tsr_aborted) {
      ++dev->stats.tx_aborted_errors;
      // An abort means too many collisions, so sixteen are added at once, on top of the one
      // counted above if the collided bit is set too.
      dev->stats.collisions += 16;
    }
    if (status & tsr_carrier_lost) ++dev->stats.tx_carrier_errors;
    if (status & tsr_underrun) ++dev->stats.tx_fifo_errors;
    if (status & tsr_heartbeat) ++dev->stats.tx_heartbeat_errors;
    if (status & tsr_window) ++dev->stats.tx_window_errors;
  }
  // A finished frame frees its buffer, so a queue that was stopped with both buffers taken can run
  // again.
  netif_wake_queue(dev);
}

// Transmit error, with reg_lock held. An aborted or underrun frame is over
// and completes like any other; the other errors only count.
static void ei_tx_error(struct net_device* dev) {
  const uint8_t status = reg_read(dev, reg_tsr);
  reg_write(dev, reg_isr, isr_tx_error);
  // ei_tx_intr reads the status register again and counts the error itself, so returning right
  // after it keeps the frame from being counted twice.
  if (status & (tsr_aborted | tsr_underrun)) {
    ei_tx_intr(dev);
    return;
  }
  ++dev->stats.tx_errors;
  if (status & tsr_carrier_lost) ++dev->stats.tx_carrier_errors;
  if (status & tsr_heartbeat) ++dev->stats.tx_heartbeat_errors;
  if (status & tsr_window) ++dev->stats.tx_window_errors;
}

// The receive-ring walk, with reg_lock held and page 0 selected: up to nine
// frames a call, from the page after the boundary to the controller's
// current page.
static void ei_receive(struct net_device* dev) {
  ei_priv* ei = ei_local(dev);
  const int ring_pages = ei->ring_end_page - ei->ring_first_page;

  for (int pass = 0; pass < max_receive_passes; ++pass) {
    // The controller's write page is visible on page 1 only; the boundary read below needs page 0
    // again.
    reg_write(dev, reg_command, cmd_page1);
    const uint8_t rxing = reg_read(dev, reg_current_page);
    reg_write(dev, reg_command, cmd_page0);

    // The first unread page follows the boundary. A boundary on the ring's last page gives the end
    // page, which wraps to the first.
    uint8_t this_frame = static_cast<uint8_t>(reg_read(dev, reg_boundary) + 1);
    if (this_frame >= ei->ring_end_page) this_frame = ei->ring_first_page;
    // The expected read page serves only as a cross-check. The excluded pair is what two reads of
    // 0xff produce, since 0xff + 1 wraps to 0 in a byte.
    if ((ei->msg_enable & NETIF_MSG_RX_STATUS) && this_frame != ei->ring_read_page &&
        !(this_frame == 0 && rxing == 0xff))
      netdev_err(dev, "mismatched read page pointers %2x vs %2x\n", this_frame, ei->ring_read_page);
    // The walk reads ring pages only. A current page outside the ring says
    // nothing of where the controller writes: the frames wait for a later
    // call rather than be given up, or walked past, by it.
    if (this_frame < ei->ring_first_page) this_frame = ei->ring_first_page;
    // Stops when the walk has caught up with the controller, or when its page cannot be believed.
    if (this_frame == rxing || !in_ring(ei, rxing)) break;

    rx_ring_header header;
    ei->get_ring_header(dev, &header, this_frame);

    // The page just after the frame as its count implies: a count of 300 at page 0x5f gives 0x5f +
    // 1 + 1 = 0x61. The check accepts this page or the one after, each also less the ring length;
    // with 26 ring pages that is 0x61, 0x62, 0x47 and 0x48.
    const int e = (this_frame + 1 + (header.count >> 8)) & 0xff;
    const int next_page = header.next;
    // A next page that sets the walk on this page again would read this
    // header for ever.
    if ((next_page != e && next_page != e + 1 && next_page != e - ring_pages && next_page != e + 1 - ring_pages) ||
        walk_page(ei, header.next) == this_frame) {
      // The header cannot be trusted to lead to the next frame, so everything up to the
      // controller's page is given up and counted as one error. The next pass reads the current
      // page afresh and normally finds the ring empty.
      ei->ring_read_page = rxing;
      reg_write(dev, reg_boundary, static_cast<uint8_t>(rxing - 1));
      ++dev->stats.rx_errors;
      continue;
    }

    // The count in the ring header includes the four header bytes themselves.
    const int length = header.count - 4;
    if (length < min_frame || length > max_frame) {
      if (ei->msg_enable & NETIF_MSG_RX_STATUS)
        netdev_dbg(dev, "bogus packet size: %d, status=%#2x nxpg=%#2x\n", header.count, header.status, header.next);
      ++dev->stats.rx_errors;
      ++dev->stats.rx_length_errors;
    } else if ((header.status & rsr_intact_mask) == rsr_intact) {
      // The two extra bytes are reserved at the front, so the 14-byte Ethernet header ends on a
      // 16-byte offset and the IP header behind it is aligned.
      sk_buff* skb = netdev_alloc_skb(dev, length + 2);
      if (!skb) {
        if (ei->msg_enable & NETIF_MSG_RX_ERR) netdev_err(dev, "Couldn't allocate a sk_buff of size %d\n", length);
        ++dev->stats.rx_dropped;
        // Leaving before the boundary moves keeps the frame in the ring, and a later call reads it
        // again.
        break;
      }
      skb_reserve(skb, 2);
      skb_put(skb, length);
      // Frame data starts after the four header bytes: page 0x4c gives card offset 0x4c04. A frame
      // may run past the ring's last page, and the board's copy routine has to follow it round to
      // the first.
      ei->copy_from_card(dev, length, skb, this_frame * 256 + 4);
      skb->protocol = eth_type_trans(skb, dev);
      // A true result means the timestamping code has taken the buffer, so it must not be passed
      // on here; the frame still counts as received.
      if (!skb_defer_rx_timestamp(skb)) netif_rx(skb);
      ++dev->stats.rx_packets;
      dev->stats.rx_bytes += length;
      if (header.status & rsr_group) ++dev->stats.multicast;
    } else {
      if (ei->msg_enable & NETIF_MSG_RX_ERR)
        netdev_err(dev, "bogus packet: status=%#2x nxpg=%#2x size=%d\n", header.status, header.next, header.count);
      ++dev->stats.rx_errors;
      if (header.status & rsr_fifo_overrun) ++dev->stats.rx_fifo_errors;
    }

    // This also covers a next page equal to the end page, which passes the check above but is not
    // a ring page; the walk then restarts at the first.
    if (!in_ring(ei, header.next)) netdev_notice(dev, "next frame inconsistency, %#2x\n", header.next);
    uint8_t next = walk_page(ei, header.next);
    // Past the controller's page the walk would never meet it again, and
    // would hand up the last lap's frames once more.
    if (pages_ahead(ei, this_frame, next) > pages_ahead(ei, this_frame, rxing)) next = rxing;
    ei->ring_read_page = next;
    // Moving the boundary gives the pages just read back to the controller. For the first page
    // 0x46 this writes 0x45, below the ring, and the next pass adds one and gets 0x46 again.
    reg_write(dev, reg_boundary, static_cast<uint8_t>(next - 1));
  }
  // Reached on each way out of the loop. Frames left behind after nine passes or a failed
  // allocation are acknowledged too, and wait for a later receive interrupt.
  reg_write(dev, reg_isr, isr_rx | isr_rx_error);
}

// Receiver overrun, with reg_lock held: stop, drain the ring in loopback,
// and send again a frame the stop cut off.
static void ei_rx_overrun(struct net_device* dev) {
  ei_priv* ei = ei_local(dev);
  // Must be read before the stop command, which ends any transmission.
  const bool was_transmitting = reg_read(dev, reg_command) & cmd_transmitting;
  reg_write(dev, reg_command, cmd_stop);
  if (ei->msg_enable & NETIF_MSG_RX_ERR) netdev_dbg(dev, "Receiver overrun\n");
  ++dev->stats.rx_over_errors;
  // Busy-waits 10 ms in all, with reg_lock held, to let the chip come to rest after the stop.
  for (int i = 0; i < 10; ++i) udelay(1000);
  reg_write(dev, reg_remote_count_low, 0);
  reg_write(dev, reg_remote_count_high, 0);
  // A frame whose completion or error is already flagged needs no second sending; the interrupt
  // loop deals with that flag.
  const bool resend = was_transmitting && !(reg_read(dev, reg_isr) & (isr_tx | isr_tx_error));
  // Loopback keeps traffic from the wire out while the started chip's ring is emptied; normal mode
  // returns only after the overrun is acknowledged.
  reg_write(dev, reg_tx_config, tcr_loopback);
  reg_write(dev, reg_command, cmd_start);
  ei_receive(dev);
  reg_write(dev, reg_isr, isr_overwrite);
  reg_write(dev, reg_tx_config, tcr_normal);
  // The page and count registers still describe the interrupted frame, so the command alone sends
  // it again.
  if (resend) reg_write(dev, reg_command, cmd_transmit);
}

// Serves pending status in up to eleven passes, reading it again after each one. It is called by
// the interrupt line and by ei_poll, and takes reg_lock itself.
static irqreturn_t __ei_interrupt(struct net_device* dev) {
  ei_priv* ei = ei_local(dev);
  spin_lock(&ei->reg_lock);
  if (ei->irq_masked) {
    // The transmit path sets the flag only after it has written a zero
    // mask, and restores the mask only after clearing it. Reading the mask
    // back is not possible from page 0, where offset 15 is the missed-frame
    // tally, so the known value is reported.
    netdev_err(dev, "Interrupted while interrupts are masked! isr=%#2x imr=%#2x\n", reg_read(dev, reg_isr),
               imr_none);
    spin_unlock(&ei->reg_lock);
    return IRQ_NONE;
  }

  reg_write(dev, reg_command, cmd_page0);
  if (ei->msg_enable & NETIF_MSG_INTR) netdev_dbg(dev, "interrupt(isr=%#2.2x)\n", reg_read(dev, reg_isr));
  uint8_t isr = reg_read(dev, reg_isr);
  // Nothing pending means the interrupt was not this device's, which the return value tells the
  // kernel.
  if (isr == 0) {
    spin_unlock(&ei->reg_lock);
    return IRQ_NONE;
  }

  for (int pass = 1;; ++pass) {
    if (!netif_running(dev)) {
      netdev_warn(dev, "interrupt from stopped card\n");
      // Acknowledges what was read, so that a closed device does not go on asserting its line.
      reg_write(dev, reg_isr, isr);
      spin_unlock(&ei->reg_lock);
      return IRQ_HANDLED;
    }
    // The overrun path runs the receive walk itself, so the plain receive branch is skipped.
    if (isr & isr_overwrite)
      ei_rx_overrun(dev);
    else if (isr & (isr_rx | isr_rx_error))
      ei_receive(dev);
    // If both transmit bits are set, the error bit stays unacknowledged and is handled in a later
    // pass.
    if (isr & isr_tx)
      ei_tx_intr(dev);
    else if (isr & isr_tx_error)
      ei_tx_error(dev);
    if (isr & isr_tally) {
      read_tallies(dev);
      reg_write(dev, reg_isr, isr_tally);
    }
    if (isr & isr_dma_done) reg_write(dev, reg_isr, isr_dma_done);
    reg_write(dev, reg_command, cmd_start);

    isr = reg_read(dev, reg_isr);
    if (isr == 0) {
      spin_unlock(&ei->reg_lock);
      return IRQ_HANDLED;
    }
    // The test follows the fresh status read, so work that is finished by the eleventh pass
    // returns above without a warning.
    if (pass == max_interrupt_passes) break;
  }

  if (ei->msg_enable & NETIF_MSG_INTR) {
    reg_write(dev, reg_command, cmd_start);
    // A status of all ones is left out of the warning.
    if (isr != 0xff) netdev_warn(dev, "Too much work at interrupt, status %#2.2x\n", isr);
    reg_write(dev, reg_isr, imr_all);
  }
  spin_unlock(&ei->reg_lock);
  return IRQ_HANDLED;
}

// Copies one frame into a free card buffer and sends it, or leaves it staged if the transmitter is
// busy. The buffer is consumed on success only; on NETDEV_TX_BUSY it still belongs to the stack.
static netdev_tx_t __ei_start_xmit(struct sk_buff* skb, struct net_device* dev) {
  ei_priv* ei = ei_local(dev);
  const unsigned char* data = skb->data;
  unsigned int send_length = skb->len;
  unsigned char padded[ETH_ZLEN];
  if (skb->len < ETH_ZLEN) {
    // Short frames are padded in a zeroed local copy, so no stale memory goes out: a 42-byte frame
    // gets 18 zero bytes.
    memset(padded, 0, sizeof padded);
    memcpy(padded, skb->data, skb->len);
    data = padded;
    send_length = ETH_ZLEN;
  }

  unsigned long flags;
  spin_lock_irqsave(&ei->reg_lock, flags);
  // The chip is masked first under the lock, then its line is disabled. This lets the slow card
  // copy run without turning off the processor's other interrupts.
  reg_write(dev, reg_imr, imr_none);
  spin_unlock_irqrestore(&ei->reg_lock, flags);

  disable_irq_nosync(dev->irq);
  // disable_irq_nosync does not wait for a handler already running on another processor; taking
  // the lock does.
  spin_lock(&ei->reg_lock);
  ei->irq_masked = 1;

  bool first_buffer;
  if (ei->tx1 == 0) {
    first_buffer = true;
    // A positive length marks the buffer as taken but not yet being sent.
    ei->tx1 = static_cast<int16_t>(send_length);
    if ((ei->msg_enable & NETIF_MSG_TX_QUEUED) && ei->tx2 > 0)
      netdev_dbg(dev, "idle transmitter tx2=%d, lasttx=%d, txing=%d\n", ei->tx2, ei->lasttx, ei->txing);
  } else if (ei->tx2 == 0) {
    first_buffer = false;
    ei->tx2 = static_cast<int16_t>(send_length);
    if ((ei->msg_enable & NETIF_MSG_TX_QUEUED) && ei->tx1 > 0)
      netdev_dbg(dev, "idle transmitter, tx1=%d, lasttx=%d, txing=%d\n", ei->tx1, ei->lasttx, ei->txing);
  } else {
    if (ei->msg_enable & NETIF_MSG_TX_ERR)
      netdev_dbg(dev, "No Tx buffers free! tx1=%d tx2=%d last=%d\n", ei->tx1, ei->tx2, ei->lasttx);
    // The flag is cleared before the mask is restored, so the interrupt service never finds it set
    // while the chip may interrupt.
    ei->irq_masked = 0;
    netif_stop_queue(dev);
    reg_write(dev, reg_imr, imr_all);
    spin_unlock(&ei->reg_lock);
    enable_irq(dev->irq);
    ++dev->stats.tx_errors;
    return NETDEV_TX_BUSY;
  }
  const int output_page = first_buffer ? ei->tx_first_page : ei->tx_first_page + tx_buffer_pages;

  ei->copy_to_card(dev, static_cast<int>(send_length), data, output_page);
  // With the transmitter idle the frame goes out now and its field turns to -1. Otherwise the
  // positive length stays, and ei_tx_intr starts the frame when the other buffer completes.
  if (!ei->txing) {
    ei->txing = 1;
    trigger_send(dev, send_length, output_page);
    if (first_buffer) {
      ei->tx1 = -1;
      ei->lasttx = -1;
    } else {
      ei->tx2 = -1;
      ei->lasttx = -2;
    }
  } else {
    ++ei->tx_queued;
  }
  // With both buffers taken there is no room for another frame, so the queue stops until a
  // completion wakes it.
  if (ei->tx1 && ei->tx2)
    netif_stop_queue(dev);
  else
    netif_start_queue(dev);

  ei->irq_masked = 0;
  reg_write(dev, reg_imr, imr_all);
  spin_unlock(&ei->reg_lock);
  enable_irq(dev->irq);

  // The timestamp has to come before the buffer is given up on the next line.
  skb_tx_timestamp(skb);
  dev_consume_skb_any(skb);
  // Counts the padded length, so a 42-byte frame adds 60.
  dev->stats.tx_bytes += send_length;
  return NETDEV_TX_OK;
}

// Reports the stuck transmitter, then resets and reprograms the chip. Frames still in the card
// buffers are lost, as initialisation marks both free.
static void __ei_tx_timeout(struct net_device* dev) {
  ei_priv* ei = ei_local(dev);
  const unsigned long now = jiffies;
  const unsigned long last = dev_trans_start(dev);
  ++dev->stats.tx_errors;

  unsigned long flags;
  spin_lock_irqsave(&ei->reg_lock, flags);
  // Both registers are read before the reset, so the report shows the state that led to the
  // timeout.
  const uint8_t txsr = reg_read(dev, reg_tsr);
  const uint8_t isr = reg_read(dev, reg_isr);
  spin_unlock_irqrestore(&ei->reg_lock, flags);

  netdev_dbg(dev, "Tx timed out, %s TSR=%#2x, ISR=%#2x, t=%d\n",
             (txsr & tsr_aborted) ? "excess collisions." : isr ? "lost interrupt?" : "cable problem?", txsr, isr,
             static_cast<int>(now - last));
  // If no frame has ever been sent and no status is pending, the other transceiver setting is
  // selected before the reset below.
  if (!isr && !dev->stats.tx_packets) ei->xcvr_select ^= 1;

  disable_irq_nosync(dev->irq);
  spin_lock(&ei->reg_lock);
  ei->reset_nic(dev);
  __NSvanta_init(dev, 1);
  spin_unlock(&ei->reg_lock);
  enable_irq(dev->irq);
  // No completion will come for the forgotten frames, so the queue has to be woken here.
  netif_wake_queue(dev);
}

extern "C" {

// Allocates an Ethernet device whose private area holds the shared record followed by size bytes
// for the board driver. Returns null for a bad size or when allocation fails.
struct net_device* __alloc_ei_netdev(int size) {
  // A negative or overflowing size would leave the record beyond the end of
  // the private area.
  if (size < 0 || size > INT32_MAX - static_cast<int>(sizeof(ei_priv))) return nullptr;
  struct net_device* dev =
      alloc_netdev_mqs(static_cast<int>(sizeof(ei_priv)) + size, "eth%d", NET_NAME_UNKNOWN, ethdev_setup, 1, 1);
  if (dev) dev->netdev_ops = &ei_netdev_ops;
  return dev;
}
EXPORT_SYMBOL(__alloc_ei_netdev);

// Takes no lock, so a board driver calling it must already own the controller.
void NSvanta_init(struct net_device* dev, int startp) { __NSvanta_init(dev, startp); }
EXPORT_SYMBOL(NSvanta_init);

// Programs and starts the chip, then lets the stack transmit. The queue is started under the lock,
// after the transmit fields have been reset.
int ei_open(struct net_device* dev) {
  ei_priv* ei = ei_local(dev);
  if (dev->watchdog_timeo <= 0) dev->watchdog_timeo = watchdog_ticks;
  unsigned long flags;
  spin_lock_irqsave(&ei->reg_lock, flags);
  __NSvanta_init(dev, 1);
  netif_start_queue(dev);
  spin_unlock_irqrestore(&ei->reg_lock, flags);
  ei->irq_masked = 0;
  return 0;
}
EXPORT_SYMBOL(ei_open);

// Stops and masks the chip under the lock, then stops the queue; frames still in the card buffers
// are dropped.
int ei_close(struct net_device* dev) {
  ei_priv* ei = ei_local(dev);
  unsigned long flags;
  spin_lock_irqsave(&ei->reg_lock, flags);
  __NSvanta_init(dev, 0);
  spin_unlock_irqrestore(&ei->reg_lock, flags);
  netif_stop_queue(dev);
  return 0;
}
EXPORT_SYMBOL(ei_close);

// The tallies are added in only while the device runs; a closed one returns the totals so far
// without touching the chip.
struct net_device_stats* ei_get_stats(struct net_device* dev) {
  if (!netif_running(dev)) return &dev->stats;
  ei_priv* ei = ei_local(dev);
  unsigned long flags;
  spin_lock_irqsave(&ei->reg_lock, flags);
  read_tallies(dev);
  spin_unlock_irqrestore(&ei->reg_lock, flags);
  return &dev->stats;
}
EXPORT_SYMBOL(ei_get_stats);

void ei_set_multicast_list(struct net_device* dev) {
  ei_priv* ei = ei_local(dev);
  unsigned long flags;
  spin_lock_irqsave(&ei->reg_lock, flags);
  do_set_multicast_list(dev);
  spin_unlock_irqrestore(&ei->reg_lock, flags);
}
EXPORT_SYMBOL(ei_set_multicast_list);

// dev_id must be the net_device pointer given when the interrupt was requested.
irqreturn_t ei_interrupt(int, void* dev_id) { return __ei_interrupt(static_cast<struct net_device*>(dev_id)); }
EXPORT_SYMBOL(ei_interrupt);

// Runs the interrupt service by hand for callers that cannot rely on interrupts. disable_irq waits
// for a running handler, so the two do not overlap.
void ei_poll(struct net_device* dev) {
  disable_irq(dev->irq);
  __ei_interrupt(dev);
  enable_irq(dev->irq);
}
EXPORT_SYMBOL(ei_poll);

netdev_tx_t ei_start_xmit(struct sk_buff* skb, struct net_device* dev) { return __ei_start_xmit(skb, dev); }
EXPORT_SYMBOL(ei_start_xmit);

void ei_tx_timeout(struct net_device* dev, unsigned int) { __ei_tx_timeout(dev); }
EXPORT_SYMBOL(ei_tx_timeout);

// Default operations installed by __alloc_ei_netdev; the table is exported along with the
// functions in it.
const struct net_device_ops ei_netdev_ops = {
    .ndo_open = ei_open,
    .ndo_stop = ei_close,
    .ndo_start_xmit = ei_start_xmit,
    .ndo_set_rx_mode = ei_set_multicast_list,
    .ndo_set_mac_address = eth_mac_addr,
    .ndo_validate_addr = eth_validate_addr,
    .ndo_tx_timeout = ei_tx_timeout,
    .ndo_get_stats = ei_get_stats,
    .ndo_poll_controller = ei_poll,
};
EXPORT_SYMBOL(ei_netdev_ops);

}  // extern "C"

// Loading sets up no device: the module only offers its exported functions to the board drivers.
static int __init vanta_module_init(void) { return 0; }
static void __exit vanta_module_exit(void) {}

module_init(vanta_module_init);
module_exit(vanta_module_exit);
MODULE_DESCRIPTION("Core of the drivers for register-paged Ethernet controllers");
MODULE_LICENSE("GPL");
