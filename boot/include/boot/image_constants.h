// image_constants: sizes of the carried kernel proper and of its payload,
// written into the image's read-only data by the image builder.
#pragma once

#include <boot/types.h>

namespace boot {

struct image_constants_record {
  u32 kernel_memory_size;  // end of the last loadable segment's memory, less the physical start
  u32 kernel_text_size;    // text length from the physical start
  u32 packed_length;       // payload container, length trailer included (= payload_length)
  u32 unpacked_length;     // decoded payload (= the container's length trailer)
};
static_assert(sizeof(image_constants_record) == 16);
static_assert(offsetof(image_constants_record, kernel_memory_size) == 0);
static_assert(offsetof(image_constants_record, kernel_text_size) == 4);
static_assert(offsetof(image_constants_record, packed_length) == 8);
static_assert(offsetof(image_constants_record, unpacked_length) == 12);

#if defined(BOOT_HOSTED)
// Host tests describe their own payload here.
extern image_constants_record image_constants;
#else
extern const image_constants_record image_constants;
#endif

}  // namespace boot
