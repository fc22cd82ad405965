/*
 * Port accesses enter through read, write and their word forms, which log them, pass them to the
 * registers or the remote DMA and end in finish_access, where the interrupt line is settled and
 * the test's hook runs. Wire events enter through receive, the two error calls and
 * complete_transmit; they change the same status bits and settle the line themselves. The command
 * register holds the state both sides share: running() gates reception and transmission, and the
 * DMA mode gates the data port.
 */
#include "vanta_nic.h"

#include <algorithm>

namespace host {

namespace {
constexpr uint8_t page_mask = 0xc0;
constexpr uint8_t dma_mask = 0x38;
constexpr uint8_t interrupt_sources = 0x7f;

constexpr uint8_t rcr_broadcast = 0x04, rcr_multicast = 0x08, rcr_promiscuous = 0x10, rcr_monitor = 0x20;
constexpr uint8_t tcr_loopback = 0x06;
constexpr uint8_t dcr_word = 0x01, dcr_big_endian = 0x02;

constexpr size_t page_size = 256;
constexpr size_t header_size = 4;
}  // namespace

vanta_nic::vanta_nic(const uint8_t (&station)[6]) : memory_(memory_size, 0) {
  // The address goes only into card memory. par_ stays zero, and matches no real station, until
  // page 1 is written.
  std::copy(station, station + 6, memory_.begin());
  isr_ = isr_reset;
}

// Feeds each byte low bit first into a CRC-32 that shifts left, with no final inversion, and keeps
// the top six bits. accepts() splits the result: index 43 is bit 3 of mar_[5].
unsigned vanta_nic::multicast_hash(const uint8_t* address) {
  uint32_t crc = 0xffffffff;
  for (int i = 0; i < 6; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      const uint32_t in = (address[i] >> bit) & 1;
      const uint32_t top = crc >> 31;
      crc <<= 1;
      if (top ^ in) crc ^= 0x04c11db7;
    }
  }
  return crc >> 26;
}

uint8_t vanta_nic::command() const {
  uint8_t value = static_cast<uint8_t>(page_ << 6);
  // An idle DMA reads back as cmd_no_dma, so a started, idle controller on page 0 gives 0x22.
  value |= dma_mode_ ? dma_mode_ : cmd_no_dma;
  if (transmitting_) value |= cmd_transmit;
  if (started_) value |= cmd_start;
  if (stopped_) value |= cmd_stop;
  return value;
}

std::vector<vanta_nic::access> vanta_nic::writes() const {
  std::vector<access> out;
  for (const auto& a : accesses_)
    if (a.write) out.push_back(a);
  return out;
}

void vanta_nic::record(bool write, uint16_t offset, uint8_t width, uint16_t value) {
  if (recording_) accesses_.push_back({write, page_, static_cast<uint8_t>(offset), width, value});
}

void vanta_nic::finish_access() {
  update_irq_line();
  // Port accesses made by the hook come back through here; the flag keeps them from calling the
  // hook again.
  if (after_access && !in_hook_) {
    in_hook_ = true;
    after_access();
    in_hook_ = false;
  }
}

void vanta_nic::update_irq_line() {
  // The mask leaves out isr_reset, so that bit never raises the line, even when imr_ has it set.
  const bool level = (isr_ & imr_ & interrupt_sources) != 0;
  if (level == irq_line_) return;
  // Stored before the callback, so a handler that touches the ports from inside it compares
  // against the new level.
  irq_line_ = level;
  if (on_irq_line) on_irq_line(level);
}

uint8_t vanta_nic::read(uint16_t offset) {
  // Saved because a read of the reset port sets page_ to 0, and the log has to show the page the
  // access was made on.
  const uint8_t page = page_;
  uint8_t value;
  if (offset < 0x10) {
    value = read_register(static_cast<uint8_t>(offset));
  } else if (offset < reset_port) {
    value = data_read_byte();
  } else {
    reset();
    value = 0;
  }
  if (recording_) accesses_.push_back({false, page, static_cast<uint8_t>(offset), 8, value});
  finish_access();
  return value;
}

void vanta_nic::write(uint16_t offset, uint8_t value) {
  // Logged before it takes effect, so a command that switches pages appears under the old page.
  record(true, offset, 8, value);
  if (offset < 0x10)
    write_register(static_cast<uint8_t>(offset), value);
  else if (offset < reset_port)
    data_write_byte(value);
  finish_access();
}

uint16_t vanta_nic::read_word(uint16_t offset) {
  // Outside the data port a word access is a single byte access: reads have a zero high byte, and
  // write_word drops the high byte.
  if (offset < data_port || offset >= reset_port) return read(offset);
  uint16_t value;
  // The two bytes are separate DMA steps. With a count of 1 the first ends the transfer and the
  // second reads as 0xff.
  const uint8_t first = data_read_byte();
  const uint8_t second = data_read_byte();
  // The byte order bit counts only in word mode. Memory bytes 0x12, 0x34 read as 0x3412, or as
  // 0x1234 with both bits set.
  if ((dcr_ & dcr_word) && (dcr_ & dcr_big_endian))
    value = static_cast<uint16_t>(first << 8 | second);
  else
    value = static_cast<uint16_t>(second << 8 | first);
  record(false, offset, 16, value);
  finish_access();
  return value;
}

void vanta_nic::write_word(uint16_t offset, uint16_t value) {
  if (offset < data_port || offset >= reset_port) {
    write(offset, static_cast<uint8_t>(value));
    return;
  }
  record(true, offset, 16, value);
  const uint8_t low = static_cast<uint8_t>(value), high = static_cast<uint8_t>(value >> 8);
  const bool big = (dcr_ & dcr_word) && (dcr_ & dcr_big_endian);
  data_write_byte(big ? high : low);
  data_write_byte(big ? low : high);
  finish_access();
}

uint8_t vanta_nic::read_register(uint8_t offset) {
  // The command register answers on every page; otherwise a driver could not find its way back
  // from another page.
  if (offset == 0) return command();
  if (page_ == 1) {
    if (offset <= 6) return par_[offset - 1];
    if (offset == 7) return curr_;
    return mar_[offset - 8];
  }
  if (page_ != 0) return 0;
  uint8_t value = 0;
  switch (offset) {
    case 3:
      return bnry_;
    case 4:
      return tsr_;
    case 7:
      return isr_;
    // Reading a tally clears it, but isr_tally stays set until it is written back.
    case 13:
      value = tally_alignment_;
      tally_alignment_ = 0;
      return value;
    case 14:
      value = tally_crc_;
      tally_crc_ = 0;
      return value;
    case 15:
      value = tally_missed_;
      tally_missed_ = 0;
      return value;
    default:
      return 0;
  }
}

void vanta_nic::write_register(uint8_t offset, uint8_t value) {
  if (offset == 0) {
    write_command(value);
    return;
  }
  if (page_ == 1) {
    if (offset <= 6)
      par_[offset - 1] = value;
    else if (offset == 7)
      curr_ = value;
    else
      mar_[offset - 8] = value;
    return;
  }
  if (page_ != 0) return;
  switch (offset) {
    case 1: pstart_ = value; break;
    case 2: pstop_ = value; break;
    case 3: bnry_ = value; break;
    case 4: tpsr_ = value; break;
    case 5: tbcr_ = static_cast<uint16_t>((tbcr_ & 0xff00) | value); break;
    case 6: tbcr_ = static_cast<uint16_t>((tbcr_ & 0x00ff) | value << 8); break;
    // A one clears its status bit and a zero keeps it: writing 0x41 over 0x43 leaves 0x02. The
    // line follows in finish_access.
    case 7: isr_ &= static_cast<uint8_t>(~value); break;
    case 8: rsar_ = static_cast<uint16_t>((rsar_ & 0xff00) | value); break;
    case 9: rsar_ = static_cast<uint16_t>((rsar_ & 0x00ff) | value << 8); break;
    case 10: rbcr_ = static_cast<uint16_t>((rbcr_ & 0xff00) | value); break;
    case 11: rbcr_ = static_cast<uint16_t>((rbcr_ & 0x00ff) | value << 8); break;
    case 12: rcr_ = value; break;
    case 13: tcr_ = value; break;
    case 14: dcr_ = value; break;
    case 15: imr_ = value; break;
  }
}

void vanta_nic::write_command(uint8_t value) {
  page_ = static_cast<uint8_t>((value & page_mask) >> 6);
  switch (value & dma_mask) {
    case cmd_remote_read:
    case cmd_remote_write:
      dma_mode_ = value & dma_mask;
      // A zero count completes at once. Left to dma_step it would wrap to 0xffff and run for 65536
      // bytes.
      if (rbcr_ == 0) {
        dma_mode_ = 0;
        isr_ |= isr_dma_done;
      }
      break;
    // No DMA bits at all leave a running transfer alone, so start or transmit can be issued in the
    // middle of one. Other patterns, cmd_no_dma among them, drop it without isr_dma_done.
    case 0:
      break;
    default:
      dma_mode_ = 0;
      break;
  }
  // Stop wins when both bits are set.
  if (value & cmd_stop) {
    stopped_ = true;
    started_ = false;
    transmitting_ = false;
    isr_ |= isr_reset;
  } else if (value & cmd_start) {
    stopped_ = false;
    started_ = true;
    isr_ &= static_cast<uint8_t>(~isr_reset);
  }
  // Tested after start and stop have been applied: 0x06 starts the controller and sends in one
  // write, while a command with the stop bit sends nothing. A transmit during a transmission is
  // ignored.
  if ((value & cmd_transmit) && running() && !transmitting_) {
    const size_t start = size_t{tpsr_} * page_size;
    // Clamped to the end of card memory: page 0xff with a count of 512 sends 256 bytes. The copy
    // made here keeps later memory writes out of the frame.
    const size_t end = std::min(start + tbcr_, memory_size);
    frame_on_wire_.assign(memory_.begin() + start, memory_.begin() + end);
    transmitting_ = true;
    if (auto_complete_) complete_transmit();
  }
}

void vanta_nic::complete_transmit() {
  if (!transmitting_) return;
  transmitting_ = false;
  tsr_ = next_tsr_;
  const bool sent = tsr_ & 0x01;
  isr_ |= sent ? isr_tx : isr_tx_error;
  // The frame is out before the interrupt, whose handler may start the next.
  const std::vector<uint8_t> frame = std::move(frame_on_wire_);
  // A moved-from vector has no specified contents, so it is emptied explicitly.
  frame_on_wire_.clear();
  // Loopback changes only this step; the status still reports a sent frame.
  if (sent && !(tcr_ & tcr_loopback) && on_wire) on_wire(frame);
  update_irq_line();
}

void vanta_nic::raise_status(uint8_t bits) {
  isr_ |= bits;
  update_irq_line();
}

uint8_t vanta_nic::data_read_byte() {
  if (dma_mode_ != cmd_remote_read) return 0xff;
  // A 16-bit address spans exactly the 64 KiB of memory, so it needs no bounds check and wraps to
  // 0 after 0xffff.
  const uint8_t value = memory_[rsar_];
  dma_step();
  return value;
}

void vanta_nic::data_write_byte(uint8_t value) {
  if (dma_mode_ != cmd_remote_write) return;
  memory_[rsar_] = value;
  dma_step();
}

void vanta_nic::dma_step() {
  ++rsar_;
  if (--rbcr_ == 0) {
    dma_mode_ = 0;
    isr_ |= isr_dma_done;
  }
}

// Resets the command state only. Ring pages, masks, filters and memory keep their values, and a
// frame in progress is dropped without a completion status.
void vanta_nic::reset() {
  ++resets_;
  page_ = 0;
  stopped_ = true;
  started_ = false;
  dma_mode_ = 0;
  transmitting_ = false;
  isr_ |= isr_reset;
}

// The tally sticks at 0xff instead of wrapping. From 0x80 on, each further event raises isr_tally
// again, even after it was acknowledged. Callers must update the interrupt line.
void vanta_nic::count_tally(uint8_t& tally) {
  if (tally < 0xff) ++tally;
  if (tally >= 0x80) isr_ |= isr_tally;
}

bool vanta_nic::accepts(const uint8_t* frame, size_t length) const {
  if (length < 6) return false;
  if (rcr_ & rcr_promiscuous) return true;
  if (frame[0] & 1) {
    // Broadcast is decided by its own bit and never reaches the multicast hash.
    if (std::all_of(frame, frame + 6, [](uint8_t b) { return b == 0xff; })) return rcr_ & rcr_broadcast;
    const unsigned index = multicast_hash(frame);
    return (rcr_ & rcr_multicast) && (mar_[index >> 3] & (1u << (index & 7)));
  }
  return std::equal(frame, frame + 6, par_);
}

void vanta_nic::receive_crc_error() {
  if (!running()) return;
  count_tally(tally_crc_);
  isr_ |= isr_rx_error;
  update_irq_line();
}

void vanta_nic::receive_alignment_error() {
  if (!running()) return;
  count_tally(tally_alignment_);
  isr_ |= isr_rx_error;
  update_irq_line();
}

void vanta_nic::receive(const uint8_t* frame, size_t length) {
  if (!running()) {
    ++stopped_losses_;
    return;
  }
  if (!accepts(frame, length)) return;
  // The filter has already run, so monitor mode counts only frames the controller would have
  // taken.
  if (rcr_ & rcr_monitor) {
    count_tally(tally_missed_);
    update_irq_line();
    return;
  }
  const int n = pstop_ - pstart_;
  // A 251-byte frame gives count 255 and one page; 252 bytes give count 256 and two pages.
  const size_t count = length + header_size;
  // The next frame starts at page + 1 + count / 256: a frame that exactly
  // fills its pages leaves the page after them empty.
  const size_t pages = count / page_size + 1;
  // A page outside the ring counts as its last page, which keeps the index within 0..n-1.
  const auto ring_index = [&](uint8_t page) {
    return (page < pstart_ || page >= pstop_) ? n - 1 : page - pstart_;
  };
  // Free pages from the current page round to the boundary. With start 0x46, stop 0x80, boundary
  // 0x50 and current page 0x7e: (10 - 56 + 58) % 58 = 12. Equal pages leave no room, so the
  // boundary must trail or lead the current page for anything to be stored.
  const size_t room = n > 0 ? static_cast<size_t>((ring_index(bnry_) - ring_index(curr_) + n) % n) : 0;
  // The header's count field has 16 bits, hence the last test.
  if ((isr_ & isr_overwrite) || pages > room || count > 0xffff) {
    ++overrun_losses_;
    isr_ |= isr_overwrite;
    count_tally(tally_missed_);
    update_irq_line();
    return;
  }
  const uint8_t first = static_cast<uint8_t>(pstart_ + ring_index(curr_));
  uint8_t next = static_cast<uint8_t>(first + pages);
  if (next >= pstop_) next = static_cast<uint8_t>(next - n);
  const size_t ring_begin = size_t{pstart_} * page_size, ring_end = size_t{pstop_} * page_size;
  size_t at = size_t{first} * page_size;
  // Wraps byte by byte, so a frame may run over the end of the ring and continue at its start.
  const auto put = [&](uint8_t byte) {
    memory_[at++] = byte;
    if (at == ring_end) at = ring_begin;
  };
  const bool group = frame[0] & 1;
  put(static_cast<uint8_t>(rsr_intact | (group ? rsr_group : 0)));
  put(next);
  put(static_cast<uint8_t>(count));
  put(static_cast<uint8_t>(count >> 8));
  for (size_t i = 0; i < length; ++i) put(frame[i]);
  curr_ = next;
  ++stored_;
  isr_ |= isr_rx;
  update_irq_line();
}

}  // namespace host
