// Builds load options as firmware passes them: UTF-16 text, or a whole load
// option record around such text.
#pragma once

#include <boot/types.h>

#include <string>
#include <vector>

namespace boot::testing {

inline void append_u16(std::vector<u8>& bytes, u16 value) {
  bytes.push_back(static_cast<u8>(value));
  bytes.push_back(static_cast<u8>(value >> 8));
}

inline std::vector<u8> utf16_bytes(const std::u16string& text) {
  std::vector<u8> bytes;
  for (char16_t unit : text) append_u16(bytes, unit);
  return bytes;
}

struct path_node {
  u8 type;
  u8 subtype;
  u16 length;  // as stored; the node gets max(length, 4) bytes
};

struct load_option_record {
  u32 attributes = 1;
  std::u16string description = u"Orvik";
  std::vector<path_node> path = {{4, 4, 12}, {0x7F, 0xFF, 4}};
  s32 path_length_error = 0;  // added to the true FilePathListLength
  std::vector<u8> optional_data;

  std::vector<u8> bytes() const {
    std::vector<u8> out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(attributes >> (8 * i)));
    u32 path_bytes = 0;
    for (const auto& node : path) path_bytes += node.length < 4 ? 4 : node.length;
    append_u16(out, static_cast<u16>(path_bytes + path_length_error));
    for (char16_t unit : description) append_u16(out, unit);
    append_u16(out, 0);
    for (const auto& node : path) {
      out.push_back(node.type);
      out.push_back(node.subtype);
      append_u16(out, node.length);
      for (u32 i = 4; i < node.length; ++i) out.push_back(static_cast<u8>(0xC0 + i));
    }
    out.insert(out.end(), optional_data.begin(), optional_data.end());
    return out;
  }
  // Offset of the optional data within bytes().
  size_t optional_offset() const { return bytes().size() - optional_data.size(); }
};

}  // namespace boot::testing
