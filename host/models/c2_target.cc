#include "c2_target.h"

#include <algorithm>
#include <utility>

namespace host {

c2_target::c2_target(identity id, std::function<uint64_t()> now_ns)
    : id_(id), now_ns_(std::move(now_ns)), flash_(uint32_t{id.block_size} * id.blocks, 0xFF) {}

void c2_target::set_interrupt_probe(std::function<bool()> interrupts_enabled) {
  interrupts_enabled_ = std::move(interrupts_enabled);
}

void c2_target::set_clock(bool high) {
  if (high == clock_high_) return;
  clock_high_ = high;
  bool interrupts_off = !interrupts_enabled_ || !interrupts_enabled_();
  if (!high) {
    fall_ns_ = now_ns_();
    fall_interrupts_off_ = interrupts_off;
    return;
  }
  clock_pulse pulse{fall_ns_, now_ns_(), host_driving_, host_level_,
                    fall_interrupts_off_ && interrupts_off};
  bool reset = pulse.rise_ns - pulse.fall_ns >= reset_low_ns;
  if (keep_records_) (reset ? resets_ : strobes_).push_back(pulse);
  if (reset)
    on_reset();
  else
    on_strobe(pulse.host_driving, pulse.host_level);
}

void c2_target::set_host_drive(bool driving) {
  // The host takes the line back only to send the instruction of a new
  // frame, so the strobe before it was that frame's START. Whatever frame the
  // target was still in (a WAIT given up, a missing STOP) is abandoned.
  if (driving && !host_driving_) {
    switch (phase_) {
      case phase::read_bits:
      case phase::wait:
      case phase::stop:
        abandon_frame();
        phase_ = phase::instruction;
        bits_ = 0;
        break;
      default:
        break;
    }
  }
  host_driving_ = driving;
}

void c2_target::set_host_data(bool high) { host_level_ = high; }

bool c2_target::data_line() const {
  if (host_driving_) return host_level_;
  return target_driving_ && target_level_;
}

void c2_target::target_drives(bool level) {
  target_driving_ = true;
  target_level_ = level;
}

void c2_target::begin_frame(frame_kind kind) {
  current_ = frame{kind, address_, 0, 0, false, false};
  in_frame_ = true;
}

void c2_target::end_frame(bool stopped) {
  if (!in_frame_) return;
  current_.stopped = stopped;
  if (keep_records_) frames_.push_back(current_);
  in_frame_ = false;
}

void c2_target::abandon_frame() {
  end_frame(false);
  target_releases();
}

void c2_target::clear_records() {
  strobes_.clear();
  resets_.clear();
  frames_.clear();
}

std::vector<uint8_t> c2_target::bytes_written(uint8_t reg) const {
  std::vector<uint8_t> bytes;
  for (const frame& f : frames_)
    if (f.kind == frame_kind::data_write && f.moved && f.address == reg) bytes.push_back(f.value);
  return bytes;
}

void c2_target::on_strobe(bool host_driving, bool host_level) {
  ++strobe_count_;
  if (host_driving && target_driving_) ++contentions_;

  bool wants_host_bit = phase_ == phase::instruction || phase_ == phase::length ||
                        phase_ == phase::address_bits || phase_ == phase::data_bits;
  if (wants_host_bit && !host_driving) {
    // A released line where a bit was due: take this strobe as a new START.
    ++protocol_errors_;
    abandon_frame();
    phase_ = phase::instruction;
    bits_ = 0;
    return;
  }
  if (!wants_host_bit && phase_ != phase::idle && host_driving) ++protocol_errors_;

  switch (phase_) {
    case phase::idle:
      if (host_driving) {
        ++protocol_errors_;
        return;
      }
      phase_ = phase::instruction;
      bits_ = 0;
      return;

    case phase::instruction: {
      if (bits_ == 0) {
        first_instruction_bit_ = host_level;
        bits_ = 1;
        return;
      }
      bool write = first_instruction_bit_;
      bool address = host_level;
      bits_ = 0;
      shift_ = 0;
      if (address && write) {
        begin_frame(frame_kind::address_write);
        phase_ = phase::address_bits;
      } else if (address) {
        begin_frame(frame_kind::address_read);
        current_.value = read_status();
        current_.moved = true;
        phase_ = phase::read_bits;
      } else {
        begin_frame(write ? frame_kind::data_write : frame_kind::data_read);
        phase_ = phase::length;
      }
      return;
    }

    case phase::length:
      // Only one-byte transfers (length bits 0, 0) are modelled.
      if (host_level) ++protocol_errors_;
      if (++bits_ < 2) return;
      bits_ = 0;
      if (current_.kind == frame_kind::data_read) {
        phase_ = phase::wait;
        wait_left_ = wait_stall_;
      } else {
        phase_ = phase::data_bits;
      }
      return;

    case phase::address_bits:
    case phase::data_bits:
      shift_ |= unsigned{host_level} << bits_;
      if (++bits_ < 8) return;
      current_.value = static_cast<uint8_t>(shift_);
      if (phase_ == phase::address_bits) {
        address_ = current_.value;
        current_.moved = true;
        phase_ = phase::stop;
      } else {
        phase_ = phase::wait;
        wait_left_ = wait_stall_;
        if (address_ == reg_flash_data && missed_wait_ == current_.value) {
          wait_left_ = forever;
          missed_wait_.reset();
        }
      }
      return;

    case phase::wait:
      if (wait_left_ > 0) {
        if (wait_left_ != forever) --wait_left_;
        ++current_.wait_tries;
        target_drives(false);
        return;
      }
      target_drives(true);
      current_.moved = true;
      if (current_.kind == frame_kind::data_read) {
        current_.value = read_register(address_);
        phase_ = phase::read_bits;
        bits_ = 0;
      } else {
        write_register(address_, current_.value);
        phase_ = phase::stop;
      }
      return;

    case phase::read_bits:
      target_drives((current_.value >> bits_) & 1);
      if (++bits_ == 8) phase_ = phase::stop;
      return;

    case phase::stop:
      target_releases();
      end_frame(true);
      phase_ = phase::idle;
      return;
  }
}

void c2_target::on_reset() {
  ++reset_count_;
  abandon_frame();
  phase_ = phase::idle;
  address_ = 0;
  control_armed_ = false;
  programming_enabled_ = false;
  command_ = command_phase::idle;
  output_.clear();
  busy_left_ = 0;
}

uint8_t c2_target::read_status() {
  uint8_t status = 0;
  if (busy_left_ > 0) {
    status |= status_input_busy;
    if (busy_left_ != forever) --busy_left_;
  }
  if (!output_.empty()) {
    if (output_delay_left_ > 0)
      --output_delay_left_;
    else
      status |= status_output_ready;
  }
  return status;
}

uint8_t c2_target::read_register(uint8_t reg) {
  switch (reg) {
    case reg_device_id:
      return id_.device_id;
    case reg_revision_id:
      return id_.revision_id;
    case reg_flash_data: {
      if (output_.empty()) {
        ++protocol_errors_;
        return 0;
      }
      uint8_t byte = output_.front();
      output_.pop_front();
      output_delay_left_ = output_delay_reads_;
      return byte;
    }
    default:
      return 0;
  }
}

void c2_target::write_register(uint8_t reg, uint8_t value) {
  if (reg == reg_flash_control) {
    // Programming is enabled by 0x02 followed by 0x01.
    if (value == 0x01 && control_armed_) {
      programming_enabled_ = true;
      enabled_at_ns_ = now_ns_();
    }
    control_armed_ = value == 0x02;
    return;
  }
  if (reg == reg_flash_data) write_flash_data(value);
}

bool c2_target::commands_accepted() const {
  return programming_enabled_ && now_ns_() - enabled_at_ns_ >= enable_settle_ns;
}

void c2_target::post(uint8_t byte) {
  if (output_.empty()) output_delay_left_ = output_delay_reads_;
  output_.push_back(byte);
}

void c2_target::write_flash_data(uint8_t value) {
  busy_left_ = input_busy_reads_;
  switch (command_) {
    case command_phase::idle: {
      output_.clear();
      command_code_ = value;
      bool known = value == cmd_device_erase || value == cmd_block_read || value == cmd_block_write;
      if (!known || !commands_accepted() || refused_.count(value)) {
        post(reply_refused);
        return;
      }
      post(reply_ok);
      command_ = value == cmd_device_erase ? command_phase::arming : command_phase::address_high;
      arming_step_ = 0;
      return;
    }

    case command_phase::arming: {
      static constexpr uint8_t key[] = {0xDE, 0xAD, 0xA5};
      if (value != key[arming_step_]) {
        command_ = command_phase::idle;
        return;
      }
      if (++arming_step_ < sizeof key) return;
      std::fill(flash_.begin(), flash_.end(), 0xFF);
      ++erase_count_;
      post(final_reply_);
      command_ = command_phase::idle;
      return;
    }

    case command_phase::address_high:
      block_address_ = uint32_t{value} << 8;
      command_ = command_phase::address_low;
      return;

    case command_phase::address_low:
      block_address_ |= value;
      command_ = command_phase::length;
      return;

    case command_phase::length:
      command_ = command_phase::idle;
      if (value == 0 || block_address_ + value > flash_.size()) {
        post(reply_refused);
        return;
      }
      post(reply_ok);
      if (command_code_ == cmd_block_read) {
        for (unsigned i = 0; i < value; ++i) post(flash_[block_address_ + i]);
        return;
      }
      block_left_ = value;
      command_ = command_phase::write_data;
      return;

    case command_phase::write_data:
      // Programming clears bits; only an erase sets them again.
      flash_[block_address_++] &= value;
      if (--block_left_ == 0) {
        post(final_reply_);
        command_ = command_phase::idle;
      }
      return;
  }
}

}  // namespace host
