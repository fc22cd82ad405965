// One "KP key=value" line of the report, built in a buffer and sent whole.
#pragma once

#include <stdint.h>

#include "serial.h"

namespace kernel_proper {

class line {
 public:
  explicit line(const char* key) { text(key); text("="); }
  // "key.NNN=": one of a numbered series.
  line(const char* key, uint32_t index) {
    text(key);
    text(".");
    digits(index, 100);
    text("=");
  }
  ~line() {
    buffer_[length_] = 0;
    serial_write("KP ");
    serial_write(buffer_);
    serial_write("\n");
  }
  line& text(const char* s) {
    while (*s) put(*s++);
    return *this;
  }
  line& hex(uint64_t value) {
    text("0x");
    int shift = 60;
    while (shift > 0 && !((value >> shift) & 0xF)) shift -= 4;
    return hex_digits(value, shift / 4 + 1);
  }
  // Exactly count digits, without a prefix.
  line& hex_digits(uint64_t value, int count) {
    for (int shift = 4 * (count - 1); shift >= 0; shift -= 4) put("0123456789abcdef"[(value >> shift) & 0xF]);
    return *this;
  }
  line& dec(uint32_t value) {
    uint32_t scale = 1;
    while (value / scale >= 10) scale *= 10;
    return digits(value, scale);
  }
  line& comma() { return text(","); }
  line& printable(char c) { put(c >= 0x20 && c < 0x7F ? c : '?'); return *this; }

  static constexpr uint32_t capacity = 2200;

 private:
  // The decimal digits of value from the place of scale down.
  line& digits(uint32_t value, uint32_t scale) {
    for (; scale; scale /= 10) put(static_cast<char>('0' + value / scale % 10));
    return *this;
  }
  void put(char c) {
    if (length_ < sizeof buffer_ - 1) buffer_[length_++] = c;
  }
  char buffer_[capacity];
  uint32_t length_ = 0;
};

}  // namespace kernel_proper
