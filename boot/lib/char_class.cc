/*
 * Builds at compile time the table that maps a byte value to its class bits. Each row of ranges
 * covers an inclusive span, and build_table spreads its bits over those bytes. The upper half
 * follows Latin-1.
 */
#include <boot/char_class.h>

namespace boot {

namespace {

struct class_range {
  u8 first;
  u8 last;
  u8 bits;
};

constexpr u8 space_and_hard = class_space | class_hard_space;

// Rows must not overlap: build_table assigns the bits instead of merging them, so a later row
// would replace an earlier one.
constexpr class_range ranges[] = {
    {0x00, 0x08, class_control},
    {0x09, 0x0D, class_control | class_space},
    {0x0E, 0x1F, class_control},
    {0x20, 0x20, space_and_hard},
    {0x21, 0x2F, class_punct},
    {0x30, 0x39, class_digit},
    {0x3A, 0x40, class_punct},
    {0x41, 0x46, class_upper | class_hex_letter},
    {0x47, 0x5A, class_upper},
    {0x5B, 0x60, class_punct},
    {0x61, 0x66, class_lower | class_hex_letter},
    {0x67, 0x7A, class_lower},
    {0x7B, 0x7E, class_punct},
    {0x7F, 0x7F, class_control},
    {0xA0, 0xA0, space_and_hard},
    {0xA1, 0xBF, class_punct},
    {0xC0, 0xD6, class_upper},
    {0xD7, 0xD7, class_punct},
    {0xD8, 0xDE, class_upper},
    {0xDF, 0xF6, class_lower},
    {0xF7, 0xF7, class_punct},
    {0xF8, 0xFF, class_lower},
};

// Bytes 0x80-0x9F belong to no range and stay 0.
constexpr byte_classes build_table() {
  byte_classes table{};
  for (const class_range& r : ranges) {
    // The counter is wider than a byte because the last row ends at 0xFF, where a u8 would wrap
    // and loop forever.
    for (u32 c = r.first; c <= r.last; ++c) table.of[c] = r.bits;
  }
  return table;
}

}  // namespace

constexpr byte_classes char_class = build_table();

}  // namespace boot
