#include <boot/boot_params.h>
#include <boot/build_banner.h>
#include <boot/cpu.h>
#include <boot/instruction.h>
#include <boot/port_io.h>
#include <boot/random.h>
#include <boot/unaligned.h>

namespace boot {

namespace {

constexpr u32 rdrand_attempts = 10;
constexpr u64 mix_multiplier = 0x3F39E593;

constexpr u16 timer_command_port = 0x43;
constexpr u16 timer_counter0_port = 0x40;
constexpr u8 read_back_counter0 = 0xC2;  // latch status and count of counter 0
constexpr u8 status_null_count = 0x40;
// A timer that never clears its null-count bit (one that is missing reads
// 0xFF) must not hang the boot: after this many reads its count is taken.
constexpr u32 timer_status_reads = 1000;

u32 rotate_right(u32 value, u32 bits) { return (value >> bits) | (value << (32 - bits)); }

u32 hash_words(u32 h, const void* bytes, u32 words) {
  const u8* p = static_cast<const u8*>(bytes);
  for (u32 i = 0; i < words; ++i) h = rotate_right(h, 7) ^ load_u32(p + 4 * i);
  return h;
}

bool rdrand_value(u32* value) {
  for (u32 i = 0; i < rdrand_attempts; ++i) {
    if (instruction::rdrand(value)) return true;
  }
  return false;
}

u32 timer_count() {
  u8 status;
  u8 low;
  u8 high;
  u32 reads = 0;
  do {
    port_io_ops.write_byte(read_back_counter0, timer_command_port);
    status = port_io_ops.read_byte(timer_counter0_port);
    low = port_io_ops.read_byte(timer_counter0_port);
    high = port_io_ops.read_byte(timer_counter0_port);
  } while ((status & status_null_count) && ++reads < timer_status_reads);
  return u32{high} * 256 + low;
}

}  // namespace

u32 boot_random(const char*) {
  u32 h = hash_words(0, build_banner, build_banner_length / 4);
  h = hash_words(h, current_boot_params, boot_params_size / 4);

  bool rdrand_delivered = false;
  if (cpu_has(cap_rdrand)) {
    u32 value;
    rdrand_delivered = rdrand_value(&value);
    if (rdrand_delivered) h ^= value;
  }
  if (cpu_has(cap_tsc)) {
    h ^= static_cast<u32>(instruction::rdtsc());
  } else if (!rdrand_delivered && port_io_ops.read_byte != nullptr && port_io_ops.write_byte != nullptr) {
    // The UEFI road installs no port routines; it goes without the timer.
    h ^= timer_count();
  }

  u64 p = h * mix_multiplier;
  return static_cast<u32>(p) + static_cast<u32>(p >> 32);
}

}  // namespace boot
