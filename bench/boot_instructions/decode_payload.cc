// Decodes a payload container's XZ stream once with the image's own decoder,
// as unpack_kernel does it (CRC table, decoder from boot_heap, one call into
// a buffer of the decoded length), so that callgrind can count the
// instructions of decode_once alone.
//
//   decode_payload PAYLOAD_CONTAINER
#include <boot/heap.h>
#include <boot/xz.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

__attribute__((noinline)) boot::xz::result decode_once(const std::vector<unsigned char>& in,
                                                       std::vector<unsigned char>& out) {
  boot::xz::crc32_init();
  boot::xz::decoder* d = boot::xz::decoder_create();
  if (d == nullptr) return boot::xz::mem_error;
  boot::xz::buffers b{in.data(), 0, in.size(), out.data(), 0, SIZE_MAX};
  const boot::xz::result r = boot::xz::decode(d, &b);
  boot::xz::decoder_destroy(d);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: decode_payload PAYLOAD_CONTAINER\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<unsigned char> in{std::istreambuf_iterator<char>(file), {}};
  if (in.size() < 4) {
    std::fprintf(stderr, "%s: no payload container\n", argv[1]);
    return 1;
  }
  const size_t decoded = in[in.size() - 4] | in[in.size() - 3] << 8 | in[in.size() - 2] << 16 |
                         static_cast<size_t>(in[in.size() - 1]) << 24;
  std::vector<unsigned char> out(decoded);
  boot::heap_start = reinterpret_cast<uintptr_t>(boot::boot_heap);
  boot::heap_end = boot::heap_start + boot::boot_heap_size;
  const boot::xz::result r = decode_once(in, out);
  std::printf("decoded=%zu result=%d\n", decoded, static_cast<int>(r));
  return r == boot::xz::stream_end ? 0 : 1;
}
