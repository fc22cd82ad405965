// The decoder's state, allocated whole from boot_heap.
#pragma once

#include <boot/xz.h>

#include "lzma_decoder.h"

namespace boot::xz {

struct decoder {
  lzma_state lzma;
};

}  // namespace boot::xz
