// Device path nodes: a type, a subtype and the node's whole length, packed
// and unaligned.
#pragma once

#include <boot/efi/types.h>

namespace boot {

struct EFI_DEVICE_PATH_PROTOCOL {
  u8 Type;
  u8 SubType;
  u8 Length[2];
};
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4 && alignof(EFI_DEVICE_PATH_PROTOCOL) == 1);

inline constexpr u8 device_path_media_type = 4;
inline constexpr u8 device_path_vendor_media_subtype = 3;
inline constexpr u8 device_path_end_type = 0x7F;
inline constexpr u8 device_path_end_entire_subtype = 0xFF;

inline u16 device_path_node_length(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return static_cast<u16>(node->Length[0] | node->Length[1] << 8);
}

// The end of the entire path; the type's top bit does not take part.
inline bool device_path_is_end(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return (node->Type & 0x7F) == device_path_end_type && node->SubType == device_path_end_entire_subtype;
}

}  // namespace boot
