// A scripted stand-in for the XZ decoder, for the tests of what unpack_kernel
// does around decoding. Its "stream" is the decoded data stored as it is: a
// successful decode copies all input but the 4-byte length trailer.
#pragma once

#include <boot/xz.h>

namespace boot::testing::fake_xz {

extern xz::result result;       // what decode returns; stream_end copies
extern bool refuse_create;      // decoder_create returns null
extern int crc_table_builds;    // crc32_init calls
extern int live_decoders;       // created, not yet destroyed

void reset();

}  // namespace boot::testing::fake_xz
