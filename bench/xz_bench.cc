// Decodes one multi-megabyte x86-filtered stream with our decoder and with
// liblzma and prints the speed of each and their ratio.
//
//   xz_bench [megabytes] [rounds]
#include <boot/heap.h>
#include <boot/xz.h>
#include <lzma.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;
using clock_type = std::chrono::steady_clock;

// Concatenated system programs: real machine code for the x86 filter.
bytes sample(size_t size) {
  std::vector<std::filesystem::path> files;
  // A directory that cannot be opened sets ec and gives an empty range, so it is passed over
  // instead of throwing.
  for (const auto& dir : {"/usr/bin", "/usr/lib/i386-linux-gnu", "/usr/sbin"}) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      // Links are left out so that a program is not taken again under its other names.
      if (e.is_regular_file(ec) && !e.is_symlink(ec)) files.push_back(e.path());
    }
  }
  // Directory order is unspecified; sorting gives the same sample on each run over the same files.
  std::sort(files.begin(), files.end());
  bytes out;
  for (const auto& f : files) {
    // The last file is cut so that the sample ends at `size` exactly. If the files run out first
    // the sample is shorter, which is why main goes by data.size() afterwards.
    if (out.size() >= size) break;
    std::ifstream in(f, std::ios::binary);
    bytes b((std::istreambuf_iterator<char>(in)), {});
    out.insert(out.end(), b.begin(), b.begin() + std::min(b.size(), size - out.size()));
  }
  return out;
}

bytes compress(const bytes& data) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, 6);
  lzma_filter filters[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  // The bound is liblzma's worst case for this input length, so the encoder does not run out of
  // room; `pos` then gives the real length.
  bytes out(lzma_stream_buffer_bound(data.size()));
  size_t pos = 0;
  if (lzma_stream_buffer_encode(filters, LZMA_CHECK_CRC32, nullptr, data.data(), data.size(), out.data(), &pos,
                                out.size()) != LZMA_OK) {
    std::fprintf(stderr, "compression failed\n");
    std::exit(1);
  }
  out.resize(pos);
  return out;
}

bool ours(const bytes& stream, bytes& out) {
  using namespace boot;
  // The heap is set back to empty on each call, so every round creates its decoder from the same
  // state.
  heap_start = reinterpret_cast<uintptr_t>(boot_heap);
  heap_end = heap_start + boot_heap_size;
  heap_next = 0;
  heap_live = 0;
  xz::crc32_init();
  xz::decoder* d = xz::decoder_create();
  if (!d) return false;
  // The output limit is SIZE_MAX, so `out` must already have the decoded length when this is
  // called.
  xz::buffers b{stream.data(), 0, stream.size(), out.data(), 0, SIZE_MAX};
  xz::result r = xz::decode(d, &b);
  xz::decoder_destroy(d);
  return r == xz::stream_end && b.out_pos == out.size();
}

bool liblzma(const bytes& stream, bytes& out) {
  // No memory limit: the decoder may take whatever the preset's dictionary needs.
  uint64_t limit = UINT64_MAX;
  size_t in_pos = 0, out_pos = 0;
  return lzma_stream_buffer_decode(&limit, 0, nullptr, stream.data(), &in_pos, stream.size(), out.data(), &out_pos,
                                   out.size()) == LZMA_OK &&
         out_pos == out.size();
}

// Clears `out` first, so that the data of the round before cannot pass for this round's. The
// clearing and the comparison with the original stay outside the timed part.
template <typename F>
double seconds(F&& decode, const bytes& stream, bytes& out, const bytes& data) {
  std::fill(out.begin(), out.end(), 0);
  auto t0 = clock_type::now();
  bool good = decode(stream, out);
  double s = std::chrono::duration<double>(clock_type::now() - t0).count();
  if (!good || out != data) {
    std::fprintf(stderr, "decoding failed\n");
    std::exit(1);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const bytes data = sample(megabytes << 20);
  const bytes stream = compress(data);
  bytes out(data.size());

  // The sample is asked for in units of 2^20 bytes but speeds are in units of 10^6: a full 16
  // gives 16777216 bytes, or 16.78 MB.
  const double mb = static_cast<double>(data.size()) / 1e6;
  // Rounds alternate so that both see the same machine; the best of each counts.
  double t_ours = 1e9, t_lib = 1e9;
  for (int i = 0; i < rounds; ++i) {
    t_ours = std::min(t_ours, seconds(ours, stream, out, data));
    t_lib = std::min(t_lib, seconds(liblzma, stream, out, data));
  }
  std::printf("stream: %zu bytes decoding to %zu bytes (x86 + LZMA2 preset 6, CRC32)\n", stream.size(), data.size());
  std::printf("ours:    %8.1f MB/s\n", mb / t_ours);
  std::printf("liblzma: %8.1f MB/s\n", mb / t_lib);
  // Library time over our time, so above 1 means ours is faster: 0.10 s against 0.05 s gives
  // 2.00x.
  std::printf("ratio:   %8.2fx\n", t_lib / t_ours);
  return 0;
}
