// Model of one register-paged Ethernet controller on a test board.
//
// The board decodes 32 ports from its base: the controller's sixteen paged
// registers at 0x00-0x0f, the data port of the remote DMA at 0x10-0x17 and a
// reset port at 0x18-0x1f (a read resets the controller). Card memory is a
// flat 64 KiB of 256-byte pages; the factory station address sits in its
// first six bytes, where the board reads it through the data port.
//
// Receiving stores each accepted frame in the ring at the current page behind
// a 4-byte header {status, next page, count = length + 4}, the next frame
// starting at the page 1 + count / 256 further on; a frame that does
// not fit between the current page and the boundary raises ring overwrite and
// is lost, and so is every frame that arrives while that bit stays pending.
// A transmission started with the transmit command stays in progress (command
// bit 0x04) until the test completes it with the status it chose, or at once
// with auto_complete. Frames leave through `on_wire` unless the transmitter is
// in internal loopback; stopping the controller abandons a transmission.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace host {

class vanta_nic {
 public:
  static constexpr uint16_t port_count = 0x20;
  static constexpr uint16_t data_port = 0x10;
  static constexpr uint16_t reset_port = 0x18;
  static constexpr size_t memory_size = 0x10000;

  // Command register bits.
  static constexpr uint8_t cmd_stop = 0x01, cmd_start = 0x02, cmd_transmit = 0x04;
  static constexpr uint8_t cmd_remote_read = 0x08, cmd_remote_write = 0x10, cmd_no_dma = 0x20;
  // Interrupt status bits.
  static constexpr uint8_t isr_rx = 0x01, isr_tx = 0x02, isr_rx_error = 0x04, isr_tx_error = 0x08;
  static constexpr uint8_t isr_overwrite = 0x10, isr_tally = 0x20, isr_dma_done = 0x40, isr_reset = 0x80;
  // Receive status bits stored in the ring header.
  static constexpr uint8_t rsr_intact = 0x01, rsr_group = 0x20;

  struct access {
    bool write;
    uint8_t page;    // register page selected when the access was made
    uint8_t offset;  // port offset from the base
    uint8_t width;   // 8 or 16
    uint16_t value;
    bool operator==(const access&) const = default;
  };

  explicit vanta_nic(const uint8_t (&station)[6]);

  uint8_t read(uint16_t offset);
  void write(uint16_t offset, uint8_t value);
  uint16_t read_word(uint16_t offset);
  void write_word(uint16_t offset, uint16_t value);

  // A frame arriving from the wire (destination address first, no CRC).
  void receive(const uint8_t* frame, size_t length);
  void receive(const std::vector<uint8_t>& frame) { receive(frame.data(), frame.size()); }
  // Frames that arrived damaged: each counts in its tally and raises receive
  // error; none is stored.
  void receive_crc_error();
  void receive_alignment_error();

  bool transmitting() const { return transmitting_; }
  // The status the next completion reports (default 0x01, transmitted).
  void set_transmit_status(uint8_t tsr) { next_tsr_ = tsr; }
  void set_auto_complete(bool on) { auto_complete_ = on; }
  // Ends the transmission in progress with the chosen status; the frame goes
  // on the wire when that status says transmitted.
  void complete_transmit();
  // Sets interrupt status bits as the controller would on its own.
  void raise_status(uint8_t bits);

  std::function<void(const std::vector<uint8_t>&)> on_wire;
  std::function<void(bool)> on_irq_line;
  // Called after every port access, for tests that make things happen at
  // arbitrary points of a driver's register traffic.
  std::function<void()> after_access;

  bool irq_line() const { return irq_line_; }
  uint8_t command() const;
  uint8_t isr() const { return isr_; }
  uint8_t imr() const { return imr_; }
  uint8_t rcr() const { return rcr_; }
  uint8_t tcr() const { return tcr_; }
  uint8_t dcr() const { return dcr_; }
  uint8_t page_start() const { return pstart_; }
  uint8_t page_stop() const { return pstop_; }
  uint8_t boundary() const { return bnry_; }
  uint8_t current_page() const { return curr_; }
  uint8_t station(unsigned i) const { return par_[i]; }
  uint8_t multicast_filter(unsigned i) const { return mar_[i]; }
  uint8_t* memory() { return memory_.data(); }
  void set_current_page(uint8_t page) { curr_ = page; }

  // Frames the controller stored in its ring, frames it lost because the
  // ring was full (or its overwrite bit pending), and frames that arrived
  // while it was stopped.
  unsigned stored() const { return stored_; }
  unsigned overrun_losses() const { return overrun_losses_; }
  unsigned stopped_losses() const { return stopped_losses_; }
  unsigned resets() const { return resets_; }
  // Started and not stopped: only then does the controller take frames.
  bool running() const { return started_ && !stopped_; }

  void record_accesses(bool on) { recording_ = on; }
  const std::vector<access>& accesses() const { return accesses_; }
  std::vector<access> writes() const;
  void clear_accesses() { accesses_.clear(); }

  // Ring-filter hash index (0..63) of a destination address, as the
  // controller computes it over the bits in wire order.
  static unsigned multicast_hash(const uint8_t* address);

 private:
  uint8_t read_register(uint8_t offset);
  void write_register(uint8_t offset, uint8_t value);
  void write_command(uint8_t value);
  uint8_t data_read_byte();
  void data_write_byte(uint8_t value);
  void dma_step();
  void reset();
  bool accepts(const uint8_t* frame, size_t length) const;
  void count_tally(uint8_t& tally);
  void record(bool write, uint16_t offset, uint8_t width, uint16_t value);
  void update_irq_line();
  void finish_access();

  std::vector<uint8_t> memory_;
  uint8_t page_ = 0;
  bool stopped_ = true, started_ = false;
  uint8_t dma_mode_ = 0;  // cmd_remote_read, cmd_remote_write or 0
  uint8_t pstart_ = 0, pstop_ = 0, bnry_ = 0, curr_ = 0;
  uint8_t tpsr_ = 0;
  uint16_t tbcr_ = 0;
  uint16_t rsar_ = 0, rbcr_ = 0;
  uint8_t isr_ = 0, imr_ = 0, rcr_ = 0, tcr_ = 0, dcr_ = 0, tsr_ = 0;
  uint8_t par_[6] = {}, mar_[8] = {};
  uint8_t tally_alignment_ = 0, tally_crc_ = 0, tally_missed_ = 0;

  bool transmitting_ = false, auto_complete_ = false;
  uint8_t next_tsr_ = 0x01;
  std::vector<uint8_t> frame_on_wire_;

  bool irq_line_ = false;
  bool recording_ = true;
  bool in_hook_ = false;
  std::vector<access> accesses_;
  unsigned stored_ = 0, overrun_losses_ = 0, stopped_losses_ = 0, resets_ = 0;
};

}  // namespace host
