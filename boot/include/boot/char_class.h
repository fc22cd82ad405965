// char_class: the ISO 8859-1 classification of every byte value.
#pragma once

#include <boot/types.h>

namespace boot {

inline constexpr u8 class_upper = 0x01;
inline constexpr u8 class_lower = 0x02;
inline constexpr u8 class_digit = 0x04;
inline constexpr u8 class_control = 0x08;
inline constexpr u8 class_punct = 0x10;
inline constexpr u8 class_space = 0x20;
inline constexpr u8 class_hex_letter = 0x40;
inline constexpr u8 class_hard_space = 0x80;

// One byte of class bits per byte value.
struct byte_classes {
  u8 of[256];
};
extern const byte_classes char_class;

// White space of the tokenisers: 0x09-0x0D, 0x20 and 0xA0.
inline bool is_white_space(char c) { return (char_class.of[static_cast<u8>(c)] & class_space) != 0; }

}  // namespace boot
