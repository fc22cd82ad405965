// Model of a Silicon Labs microcontroller seen through its C2 debug
// interface, at the level of the two lines: the clock C2CK, which the host
// drives and which rests high, and the data line C2D, driven by the host or
// by the target depending on the phase of the frame.
//
// The model acts when the clock rises at the end of a low phase. A low phase
// shorter than reset_low_ns is a strobe: the target samples the host's bit,
// advances its frame decoder and, where it owns the data line, puts out the
// bit that the host samples after that strobe. A longer low phase resets the
// target. Bytes travel least significant bit first.
//
// Behind the frames sit the registers (device id, revision id, flash
// programming control and flash programming data) and a flash that can only
// turn bits from 1 to 0 until it is erased. Time comes from a clock that the
// caller supplies, in nanoseconds.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace host {

class c2_target {
 public:
  static constexpr uint8_t reg_device_id = 0x00;
  static constexpr uint8_t reg_revision_id = 0x01;
  static constexpr uint8_t reg_flash_control = 0x02;
  static constexpr uint8_t reg_flash_data = 0xB4;

  static constexpr uint8_t cmd_device_erase = 0x03;
  static constexpr uint8_t cmd_block_read = 0x06;
  static constexpr uint8_t cmd_block_write = 0x07;
  static constexpr uint8_t reply_ok = 0x0D;
  static constexpr uint8_t reply_refused = 0x02;

  static constexpr uint8_t status_input_busy = 0x02;
  static constexpr uint8_t status_output_ready = 0x01;

  static constexpr uint64_t reset_low_ns = 20'000;
  // Flash commands are refused until this long after programming is enabled.
  static constexpr uint64_t enable_settle_ns = 20'000'000;
  static constexpr unsigned forever = ~0u;

  struct identity {
    uint8_t device_id;
    uint8_t revision_id;
    uint16_t block_size;
    uint16_t blocks;
  };

  c2_target(identity id, std::function<uint64_t()> now_ns);

  // The lines. set_host_drive(true) means the host drives C2D with the level
  // of set_host_data; data_line() is what the host reads on C2D.
  void set_clock(bool high);
  void set_host_drive(bool driving);
  void set_host_data(bool high);
  bool data_line() const;

  // Optional: tells whether the host's local interrupts are enabled, so that
  // each recorded clock pulse says whether its low phase ran with them off.
  void set_interrupt_probe(std::function<bool()> interrupts_enabled);

  // Misbehaviour on request.
  // Number of WAIT strobes of every data frame answered "not ready".
  void stall_wait(unsigned strobes) { wait_stall_ = strobes; }
  // Number of status reads that show input busy after each write to the flash
  // programming data register.
  void input_busy_reads(unsigned reads) { input_busy_reads_ = reads; }
  // Number of status reads before a pending output byte shows as ready.
  void output_delay_reads(unsigned reads) { output_delay_reads_ = reads; }
  void refuse_command(uint8_t code) { refused_.insert(code); }
  // The WAIT of the next data write of `value` to the flash programming data
  // register is never answered, so that byte is lost.
  void miss_wait_of(uint8_t value) { missed_wait_ = value; }
  // Byte posted when an erase or a block write is done (reply_ok unless set).
  void final_reply(uint8_t byte) { final_reply_ = byte; }

  enum class frame_kind { address_write, address_read, data_read, data_write };
  struct frame {
    frame_kind kind;
    uint8_t address;       // register selected while the frame ran
    uint8_t value;         // byte moved (address written, status, data)
    unsigned wait_tries;   // WAIT strobes answered "not ready"
    bool moved;            // the byte crossed the wire (WAIT, if any, answered)
    bool stopped;          // ended with a STOP strobe
  };
  struct clock_pulse {
    uint64_t fall_ns;
    uint64_t rise_ns;
    bool host_driving;     // at the rising edge
    bool host_level;
    bool interrupts_off;   // off at both edges (true without a probe)
  };

  // Records of strobes, resets and frames are kept while recording is on
  // (the default); the counters always run.
  void keep_records(bool on) { keep_records_ = on; }
  const std::vector<clock_pulse>& strobes() const { return strobes_; }
  const std::vector<clock_pulse>& resets() const { return resets_; }
  const std::vector<frame>& frames() const { return frames_; }
  void clear_records();
  // Bytes that data write frames delivered to register `reg`, in order.
  std::vector<uint8_t> bytes_written(uint8_t reg) const;

  uint64_t strobe_count() const { return strobe_count_; }
  uint64_t reset_count() const { return reset_count_; }
  // Strobes with the host on the wrong side of the data line, and bus
  // contention (both sides driving).
  uint64_t protocol_errors() const { return protocol_errors_; }
  uint64_t contentions() const { return contentions_; }
  uint64_t erase_count() const { return erase_count_; }

  bool flash_programming_enabled() const { return programming_enabled_; }
  uint8_t selected_register() const { return address_; }
  std::vector<uint8_t>& flash() { return flash_; }
  const std::vector<uint8_t>& flash() const { return flash_; }

 private:
  enum class phase {
    idle, instruction, length, address_bits, data_bits, read_bits, wait, stop
  };
  enum class command_phase {
    idle, arming, address_high, address_low, length, write_data
  };

  void on_strobe(bool host_driving, bool host_level);
  void on_reset();
  void begin_frame(frame_kind kind);
  void end_frame(bool stopped);
  void abandon_frame();
  void target_drives(bool level);
  void target_releases() { target_driving_ = false; }

  uint8_t read_status();
  uint8_t read_register(uint8_t reg);
  void write_register(uint8_t reg, uint8_t value);
  void write_flash_data(uint8_t value);
  void post(uint8_t byte);
  bool commands_accepted() const;

  identity id_;
  std::function<uint64_t()> now_ns_;
  std::function<bool()> interrupts_enabled_;

  // Lines.
  bool clock_high_ = true;
  bool host_driving_ = false;
  bool host_level_ = false;
  bool target_driving_ = false;
  bool target_level_ = false;
  uint64_t fall_ns_ = 0;
  bool fall_interrupts_off_ = false;

  // Frame decoder.
  phase phase_ = phase::idle;
  bool in_frame_ = false;
  frame current_{};
  unsigned bits_ = 0;
  unsigned shift_ = 0;
  bool first_instruction_bit_ = false;
  unsigned wait_left_ = 0;

  // Registers and flash programming.
  uint8_t address_ = 0;
  bool control_armed_ = false;
  bool programming_enabled_ = false;
  uint64_t enabled_at_ns_ = 0;
  command_phase command_ = command_phase::idle;
  uint8_t command_code_ = 0;
  unsigned arming_step_ = 0;
  uint32_t block_address_ = 0;
  unsigned block_left_ = 0;
  std::deque<uint8_t> output_;
  unsigned output_delay_left_ = 0;
  unsigned busy_left_ = 0;
  std::vector<uint8_t> flash_;

  // Knobs.
  unsigned wait_stall_ = 0;
  unsigned input_busy_reads_ = 1;
  unsigned output_delay_reads_ = 1;
  std::set<uint8_t> refused_;
  std::optional<uint8_t> missed_wait_;
  uint8_t final_reply_ = reply_ok;

  // Records.
  bool keep_records_ = true;
  std::vector<clock_pulse> strobes_;
  std::vector<clock_pulse> resets_;
  std::vector<frame> frames_;
  uint64_t strobe_count_ = 0;
  uint64_t reset_count_ = 0;
  uint64_t protocol_errors_ = 0;
  uint64_t contentions_ = 0;
  uint64_t erase_count_ = 0;
};

}  // namespace host
