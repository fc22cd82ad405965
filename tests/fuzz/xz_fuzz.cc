// Random mutations of a few seed streams through our decoder inside fenced
// buffers, held against liblzma: whatever one accepts the other must accept
// with the same bytes, and a refusal must carry a failure code.
//
//   xz_fuzz [runs] [seed]
#include <boot/heap.h>
#include <boot/xz.h>
#include <lzma.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "fenced_buffer.h"

namespace {

using namespace boot;
using xz::testing::bytes;
using xz::testing::fenced_buffer;

constexpr size_t output_room = 64 * 1024;

// Encodes data as one complete .xz stream with a CRC32 check. The x86 filter has to come before
// LZMA2, which must be last in the chain, and LZMA_VLI_UNKNOWN ends the list. The chain points at
// opt, so opt must live until the encoder returns. Status 2 sets a failed setup apart from failed
// runs.
bytes encode(const bytes& data, bool x86, u32 preset) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, preset);
  lzma_filter chain[3];
  size_t n = 0;
  if (x86) chain[n++] = {LZMA_FILTER_X86, nullptr};
  chain[n++] = {LZMA_FILTER_LZMA2, &opt};
  chain[n] = {LZMA_VLI_UNKNOWN, nullptr};
  bytes out(lzma_stream_buffer_bound(data.size()));
  size_t pos = 0;
  if (lzma_stream_buffer_encode(chain, LZMA_CHECK_CRC32, nullptr, data.data(), data.size(), out.data(), &pos,
                                out.size()) != LZMA_OK) {
    std::fprintf(stderr, "xz_fuzz: encoding a seed failed\n");
    std::exit(2);
  }
  out.resize(pos);
  return out;
}

// The inputs steer the decoder into different paths. The code bytes are rich in 0xE8 and 0xE9, the
// call and jump opcodes whose operands the x86 filter converts; the text repeats itself and gives
// long matches; the noise hardly compresses. The last seed is a stream with no data at all.
std::vector<bytes> seeds(std::mt19937& rng) {
  bytes code(6000), text, noise(3000);
  static const u8 ops[] = {0xE8, 0xE9, 0x00, 0xFF, 0x55, 0x89, 0xE5, 0xC3};
  for (auto& b : code) b = ops[rng() % std::size(ops)];
  for (int i = 0; text.size() < 5000; ++i) {
    const char* w = i % 7 ? "boot kernel page " : "relocation\n";
    text.insert(text.end(), w, w + std::char_traits<char>::length(w));
  }
  for (auto& b : noise) b = static_cast<u8>(rng());
  bytes mixed = text;
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  mixed.insert(mixed.end(), code.begin(), code.end());
  return {encode(code, true, 6), encode(text, false, 0), encode(mixed, true, 9), encode({}, true, 6)};
}

// Makes one to four edits: a flipped bit, a random byte, 0x00 or 0xFF, a cut, an insertion or a
// removal. A cut at 0 empties the stream, and the loop then stops because there is no position
// left to pick. An edit may write the value already there, so some streams stay valid.
void mutate(bytes& s, std::mt19937& rng) {
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits && !s.empty(); ++e) {
    const size_t at = rng() % s.size();
    switch (rng() % 6) {
      case 0: s[at] ^= static_cast<u8>(1u << (rng() % 8)); break;
      case 1: s[at] = static_cast<u8>(rng()); break;
      case 2: s[at] = (rng() & 1) ? 0x00 : 0xFF; break;
      case 3: s.resize(at); break;
      case 4: s.insert(s.begin() + static_cast<ptrdiff_t>(at), static_cast<u8>(rng())); break;
      case 5: s.erase(s.begin() + static_cast<ptrdiff_t>(at)); break;
    }
  }
}

struct run_result {
  xz::result code;
  size_t in_pos, out_pos;
  bytes out;
  bool fences_intact;
};

// Decodes s in one call. The input buffer is exactly as long as the stream, so the decoder gets no
// slack beyond it.
run_result ours(const bytes& s) {
  fenced_buffer in(s.size());
  fenced_buffer out(output_room);
  std::copy(s.begin(), s.end(), in.data());
  // The heap's globals are reset before decoder_create, so no run depends on what an earlier one
  // allocated.
  heap_start = reinterpret_cast<uintptr_t>(boot_heap);
  heap_end = heap_start + boot_heap_size;
  heap_next = 0;
  heap_live = 0;
  xz::crc32_init();
  xz::decoder* d = xz::decoder_create();
  xz::buffers b{in.data(), 0, in.size(), out.data(), 0, out.size()};
  const xz::result r = xz::decode(d, &b);
  xz::decoder_destroy(d);
  // The output is copied into the result because the fenced buffers are gone once this returns.
  return {r, b.in_pos, b.out_pos, bytes(out.data(), out.data() + b.out_pos), in.intact() && out.intact()};
}

}  // namespace

int main(int argc, char** argv) {
  const long runs = argc > 1 ? std::atol(argv[1]) : 20000;
  const u32 seed = argc > 2 ? static_cast<u32>(std::atol(argv[2])) : 1;
  std::mt19937 rng(seed);
  const std::vector<bytes> pool = seeds(rng);
  long accepted = 0, failures = 0;
  for (long i = 0; i < runs; ++i) {
    // A copy, so that mutations do not pile up in the pool.
    bytes s = pool[rng() % pool.size()];
    mutate(s, rng);
    const run_result r = ours(s);

    bytes reference(output_room);
    u64 limit = UINT64_MAX;
    size_t in_pos = 0, out_pos = 0;
    // Gets the same output room as our decoder and no memory limit. Without the flag for
    // concatenated streams it stops after the first one, leaving in_pos at that stream's end.
    const bool liblzma_ok = lzma_stream_buffer_decode(&limit, 0, nullptr, s.data(), &in_pos, s.size(),
                                                      reference.data(), &out_pos, reference.size()) == LZMA_OK;
    reference.resize(out_pos);

    const bool we_ok = r.code == xz::stream_end;
    // Both decoders must agree on acceptance. The code must also be a final one: xz::ok would mean
    // neither finished nor refused, and values above buf_error are rejected.
    bool good = r.fences_intact && we_ok == liblzma_ok && r.code != xz::ok && r.code <= xz::buf_error;
    // Equal input positions show that both found the stream's end at the same byte, even with
    // extra bytes after it.
    if (good && we_ok) good = r.out == reference && r.in_pos == in_pos;
    if (we_ok) ++accepted;
    if (!good) {
      ++failures;
      std::fprintf(stderr, "run %ld: ours %d (fences %s), liblzma %s\n", i, r.code,
                   r.fences_intact ? "intact" : "broken", liblzma_ok ? "accepts" : "refuses");
    }
  }
  std::printf("xz_fuzz: %ld mutated streams, %ld accepted\n", runs, accepted);
  std::printf("%ld passed, %ld failed\n", runs - failures, failures);
  return failures ? 1 : 0;
}
