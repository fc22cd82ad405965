// header_extension: the record in the image's read-only data that tells
// loaders and tools which setup_data types the kernel proper understands.
// Nothing in the image reads it.
#pragma once

#include <boot/fourcc.h>
#include <boot/types.h>

namespace boot {

inline constexpr u32 header_extension_magic = fourcc("BtEx");
// Types up to 9, and bit 31: the indirect type is understood too.
inline constexpr u32 header_extension_type_max = 0x80000009;

struct header_extension_record {
  u32 extension_magic;
  u32 extension_size;
  u32 extension_total_size;
  u32 setup_data_type_max;
};
static_assert(sizeof(header_extension_record) == 16);
static_assert(offsetof(header_extension_record, extension_magic) == 0);
static_assert(offsetof(header_extension_record, extension_size) == 4);
static_assert(offsetof(header_extension_record, extension_total_size) == 8);
static_assert(offsetof(header_extension_record, setup_data_type_max) == 12);

extern const header_extension_record header_extension;

}  // namespace boot
