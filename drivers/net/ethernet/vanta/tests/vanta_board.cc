// A test board for the library: one or two controllers, each with its data
// port at base + 0x10 through which the controller's remote DMA reaches card
// memory, a reset port at base + 0x18, and its station address in the first
// six bytes of card memory.
#include <stdint.h>

#include <orvik/delay.h>
#include <orvik/errno.h>
#include <orvik/interrupt.h>
#include <orvik/io.h>
#include <orvik/module.h>
#include <orvik/moduleparam.h>
#include <orvik/netdev_printk.h>
#include <orvik/netdev_register.h>
#include <orvik/netdevice.h>
#include <orvik/skbuff.h>

#include "../vanta.h"

static int io0;
module_param(io0, int, 0444);
static int irq0;
module_param(irq0, int, 0444);
static int io1;
module_param(io1, int, 0444);
static int irq1;
module_param(irq1, int, 0444);
static int wide;
module_param(wide, int, 0444);
MODULE_PARM_DESC(wide, "16-bit data path");

namespace {

constexpr unsigned reg_command = 0, reg_isr = 7;
constexpr unsigned reg_remote_start_low = 8, reg_remote_start_high = 9;
constexpr unsigned reg_remote_count_low = 10, reg_remote_count_high = 11, reg_data_config = 14;
constexpr unsigned data_port = 0x10, reset_port = 0x18;
constexpr uint8_t run_state_bits = 0x03;
constexpr uint8_t remote_read = 0x08, remote_write = 0x10, stop_no_dma = 0x21;
constexpr uint8_t isr_dma_done = 0x40, isr_reset = 0x80;
constexpr uint8_t byte_wide = 0x48;
constexpr int status_polls = 100;

// Card memory is counted in 256-byte pages. Pages 0x40 to 0x4b are for transmit, two buffers of
// six pages, and the ring runs from 0x4c up to but not including 0x80, which is 52 pages.
constexpr uint8_t tx_first = 0x40, ring_first = 0x4c, ring_end = 0x80;
constexpr int boards = 2;

// A slot is set only after its probe has fully succeeded, so null means there is nothing for
// remove to undo.
net_device* board[boards];

// Programs the byte count and start address before the command write that starts the transfer. The
// low two command bits are read back and merged in, so a running controller keeps running and a
// stopped one stays stopped: run state 0x02 with a remote read gives 0x0a. The caller then moves
// the data and calls dma_end.
void dma_begin(net_device* dev, unsigned address, unsigned count, uint8_t direction) {
  const unsigned long base = dev->base_addr;
  const uint8_t run_state = inb(base + reg_command) & run_state_bits;
  outb(static_cast<uint8_t>(count & 0xff), base + reg_remote_count_low);
  outb(static_cast<uint8_t>(count >> 8), base + reg_remote_count_high);
  outb(static_cast<uint8_t>(address & 0xff), base + reg_remote_start_low);
  outb(static_cast<uint8_t>(address >> 8), base + reg_remote_start_high);
  outb(direction | run_state, base + reg_command);
}

void dma_end(net_device* dev) {
  const unsigned long base = dev->base_addr;
  for (int i = 0; i < status_polls && !(inb(base + reg_isr) & isr_dma_done); ++i) udelay(1);
  outb(isr_dma_done, base + reg_isr);
}

void read_card(net_device* dev, unsigned address, unsigned count, uint8_t* out) {
  // board_copy_from_card asks for zero bytes whenever the frame does not wrap, and no transfer
  // must be started then.
  if (count == 0) return;
  const unsigned long port = dev->base_addr + data_port;
  const bool words = ei_local(dev)->wide_bus;
  // On the 16-bit path the controller is given an even count: 61 becomes 62, while 60 stays 60.
  dma_begin(dev, address, words ? (count + 1) & ~1u : count, remote_read);
  if (words) {
    insw(port, out, count / 2);
    if (count & 1) {
      // The last word is fetched whole to match the rounded count, but only its low byte is
      // stored, so nothing is written past out + count.
      const uint16_t last = inw(port);
      out[count - 1] = static_cast<uint8_t>(last);
    }
  } else {
    insb(port, out, count);
  }
  dma_end(dev);
}

void write_card(net_device* dev, unsigned address, unsigned count, const uint8_t* data) {
  const unsigned long port = dev->base_addr + data_port;
  const bool words = ei_local(dev)->wide_bus;
  dma_begin(dev, address, words ? (count + 1) & ~1u : count, remote_write);
  if (words) {
    outsw(port, data, count / 2);
    // The odd byte goes out as the low half of a word with a zero high half, which avoids reading
    // past the end of data.
    if (count & 1) outw(data[count - 1], port);
  } else {
    outsb(port, data, count);
  }
  dma_end(dev);
}

void board_reset(net_device* dev) {
  const unsigned long base = dev->base_addr;
  inb(base + reset_port);
  for (int i = 0; i < status_polls && !(inb(base + reg_isr) & isr_reset); ++i) udelay(1);
  outb(isr_reset, base + reg_isr);
}

void board_get_ring_header(net_device* dev, rx_ring_header* header, int ring_page) {
  uint8_t bytes[4];
  read_card(dev, static_cast<unsigned>(ring_page) * 256, sizeof bytes, bytes);
  header->status = bytes[0];
  header->next = bytes[1];
  // The count is put together low byte first, whatever the host's order: 0x40 and 0x01 give
  // 0x0140, or 320 bytes.
  header->count = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
}

void board_copy_to_card(net_device* dev, int count, const unsigned char* data, int start_page) {
  write_card(dev, static_cast<unsigned>(start_page) * 256, static_cast<unsigned>(count), data);
}

// The frame may run past the ring's end and go on at its first page.
void board_copy_from_card(net_device* dev, int count, sk_buff* skb, int ring_offset) {
  const ei_priv* ei = ei_local(dev);
  const unsigned ring_top = ei->ring_end_page * 256u;
  const unsigned start = static_cast<unsigned>(ring_offset);
  const unsigned total = static_cast<unsigned>(count);
  // With the ring ending at 0x8000, 300 bytes from 0x7f04 split into 252 up to the end and 48 from
  // the first ring page. The skb must already have room for count bytes.
  const unsigned first = start + total > ring_top ? ring_top - start : total;
  read_card(dev, start, first, skb->data);
  read_card(dev, ei->ring_first_page * 256u, total - first, skb->data + first);
}

int probe(int index, int io, int irq) {
  net_device* dev = __alloc_ei_netdev(0);
  if (!dev) return -ENOMEM;
  dev->base_addr = static_cast<unsigned long>(io);
  dev->irq = irq;
  ei_priv* ei = ei_local(dev);
  ei->board_name = "vanta_board";
  ei->reset_nic = board_reset;
  ei->get_ring_header = board_get_ring_header;
  ei->copy_to_card = board_copy_to_card;
  ei->copy_from_card = board_copy_from_card;
  ei->wide_bus = wide != 0;
  ei->tx_first_page = tx_first;
  ei->ring_first_page = ring_first;
  ei->ring_end_page = ring_end;

  outb(stop_no_dma, dev->base_addr + reg_command);
  outb(byte_wide, dev->base_addr + reg_data_config);
  const bool words = ei->wide_bus;
  // The controller has just been set to byte-wide transfers, and read_card picks its path from
  // wide_bus, so the flag is cleared for this one read and then restored.
  ei->wide_bus = 0;
  read_card(dev, 0, ETH_ALEN, dev->dev_addr);
  ei->wide_bus = words;

  int err = request_irq(static_cast<unsigned>(irq), ei_interrupt, 0, "vanta_board", dev);
  if (err) {
    free_netdev(dev);
    return err;
  }
  err = register_netdev(dev);
  if (err) {
    free_irq(static_cast<unsigned>(irq), dev);
    free_netdev(dev);
    return err;
  }
  board[index] = dev;
  return 0;
}

void remove(int index) {
  net_device* dev = board[index];
  if (!dev) return;
  // The device leaves the stack first, then the interrupt goes, and the memory last, because
  // ei_interrupt is handed this pointer.
  unregister_netdev(dev);
  free_irq(static_cast<unsigned>(dev->irq), dev);
  free_netdev(dev);
  board[index] = nullptr;
}

}  // namespace

static int __init vanta_board_init(void) {
  const int io[boards] = {io0, io1};
  const int irq[boards] = {irq0, irq1};
  for (int i = 0; i < boards; ++i) {
    if (io[i] == 0) continue;
    const int err = probe(i, io[i], irq[i]);
    if (err) {
      // A failed probe has already released its own resources, so only the earlier slots are
      // removed.
      for (int j = 0; j < i; ++j) remove(j);
      return err;
    }
  }
  return 0;
}

static void __exit vanta_board_exit(void) {
  for (int i = 0; i < boards; ++i) remove(i);
}

module_init(vanta_board_init);
module_exit(vanta_board_exit);
MODULE_DESCRIPTION("Test board for the vanta library");
MODULE_LICENSE("GPL");
