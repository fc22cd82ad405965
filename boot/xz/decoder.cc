#include "decoder.h"

#include <boot/heap.h>

namespace boot::xz {

// One allocation: nothing to give back when it fails.
decoder* decoder_create() { return static_cast<decoder*>(heap_alloc(static_cast<s32>(sizeof(decoder)))); }

void decoder_destroy(decoder* d) {
  if (d) heap_free(d);
}

}  // namespace boot::xz
