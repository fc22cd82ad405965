/*
 * Supplies the tests with input data, with streams and with two ways to decode them. Streams come
 * from liblzma, from the xz tool or from wrap_block(), which puts a container around LZMA2 bytes
 * without judging them. Decoding goes either through liblzma as the reference or through
 * run_decoder(), which copies the stream into a fenced buffer and starts from a fresh heap and CRC
 * table. The heap variables are global, so each such run discards what an earlier one had
 * allocated. Trouble in the set-up throws, while wrong behaviour of a decoder is recorded as a
 * googletest failure.
 */
#include "xz_support.h"

#include <boot/heap.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace boot::xz::testing {
namespace {

bytes read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  return bytes(std::istreambuf_iterator<char>(f), {});
}

void write_file(const std::string& path, const bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

// The input buffer must be as large as the stream. out_size is what the decoder is told, not
// necessarily the size of the area, which lets decode_unbounded() pass SIZE_MAX. The output bytes
// are left empty in the result for the caller to fill in.
outcome run_decoder(const bytes& stream, u8* out, size_t out_size, const fenced_buffer& in) {
  std::copy(stream.begin(), stream.end(), in.data());
  reset_boot_heap();
  crc32_init();
  decoder* d = decoder_create();
  if (d == nullptr) throw std::runtime_error("decoder_create failed");
  buffers b{in.data(), 0, in.size(), out, 0, out_size};
  result r = decode(d, &b);
  decoder_destroy(d);
  // A block still live here would mean that destroying the decoder did not release everything.
  EXPECT_EQ(heap_live, 0);
  return {r, b.in_pos, b.out_pos, {}};
}

}  // namespace

// Forgets all allocations at once without freeing them, so pointers from before the call must not
// be used again.
void reset_boot_heap() {
  heap_start = reinterpret_cast<uintptr_t>(boot_heap);
  heap_end = heap_start + boot_heap_size;
  heap_next = 0;
  heap_live = 0;
}

bytes liblzma_encode(const bytes& data, const encoding& e) {
  lzma_options_lzma opt;
  // This function returns true when it does not know the preset.
  if (lzma_lzma_preset(&opt, e.preset | (e.extreme ? LZMA_PRESET_EXTREME : 0))) throw std::runtime_error("preset");
  // Negative means unset, because zero is a valid count of bits.
  if (e.lc >= 0) opt.lc = static_cast<u32>(e.lc);
  if (e.lp >= 0) opt.lp = static_cast<u32>(e.lp);
  if (e.pb >= 0) opt.pb = static_cast<u32>(e.pb);
  if (e.dict_size) opt.dict_size = e.dict_size;
  lzma_options_bcj bcj{};
  bcj.start_offset = e.x86_start;
  // Room for x86, LZMA2 and the entry that ends the list. The filters hold pointers to opt and
  // bcj, which therefore have to live until the encoding is done.
  lzma_filter filters[3];
  size_t n = 0;
  if (e.x86) filters[n++] = {LZMA_FILTER_X86, e.x86_start ? &bcj : nullptr};
  filters[n++] = {LZMA_FILTER_LZMA2, &opt};
  filters[n] = {LZMA_VLI_UNKNOWN, nullptr};
  // The bound covers data that does not compress at all, so a lack of space cannot be the reason
  // for an error.
  bytes out(lzma_stream_buffer_bound(data.size()));
  size_t pos = 0;
  lzma_ret r = lzma_stream_buffer_encode(filters, static_cast<lzma_check>(e.check), nullptr, data.data(),
                                         data.size(), out.data(), &pos, out.size());
  if (r != LZMA_OK) throw std::runtime_error("lzma_stream_buffer_encode: " + std::to_string(r));
  out.resize(pos);
  return out;
}

bytes xz_tool_encode(const bytes& data, const std::string& options) {
  char dir[] = "/tmp/xz_test_XXXXXX";
  if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
  const std::string in = std::string(dir) + "/in", out = std::string(dir) + "/out";
  write_file(in, data);
  // The options go to the shell unquoted, so one string can hold several of them. With -c the
  // result goes to standard output and the input file stays.
  const std::string cmd = "xz --format=xz " + options + " -c " + in + " > " + out;
  const int status = std::system(cmd.c_str());
  // Reads the result before the files are removed. A failure of xz is thrown only after that, so
  // it does not leave the directory behind.
  bytes stream = status == 0 ? read_file(out) : bytes{};
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  if (status != 0) throw std::runtime_error("xz failed: " + cmd);
  return stream;
}

// Gives bare LZMA2 chunks and their 0x00 end marker, with no container around them.
bytes lzma2_raw_encode(const bytes& data, const encoding& e) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, e.preset);
  if (e.lc >= 0) opt.lc = static_cast<u32>(e.lc);
  if (e.lp >= 0) opt.lp = static_cast<u32>(e.lp);
  if (e.pb >= 0) opt.pb = static_cast<u32>(e.pb);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  // Data that does not compress costs only a few bytes of header per chunk, so an eighth more plus
  // 1024 is ample: 23524 bytes for 20000.
  bytes out(data.size() + data.size() / 8 + 1024);
  size_t pos = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), out.data(), &pos, out.size()) != LZMA_OK) {
    throw std::runtime_error("lzma_raw_buffer_encode failed");
  }
  out.resize(pos);
  return out;
}

bytes liblzma_decode(const bytes& stream) {
  lzma_stream s = LZMA_STREAM_INIT;
  // No memory limit, and no flag to read several streams in a row.
  if (lzma_stream_decoder(&s, UINT64_MAX, 0) != LZMA_OK) throw std::runtime_error("lzma_stream_decoder");
  bytes out;
  u8 chunk[1 << 16];
  s.next_in = stream.data();
  s.avail_in = stream.size();
  lzma_ret r;
  do {
    s.next_out = chunk;
    s.avail_out = sizeof chunk;
    // The whole input is there from the start, hence LZMA_FINISH on every call. Any result but
    // LZMA_OK ends the loop, and input that stops too early yields an error instead of looping
    // forever.
    r = lzma_code(&s, LZMA_FINISH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - s.avail_out));
  } while (r == LZMA_OK);
  lzma_end(&s);
  EXPECT_EQ(r, LZMA_STREAM_END) << "liblzma refused the stream";
  return out;
}

bytes text_data(size_t size, u32 seed) {
  static const char* const words[] = {"the", "kernel", "boot", "image", "loader", "memory", "of", "and",
                                      "decompressor", "page", "table", "a", "to", "is", "firmware", "entry",
                                      "segment", "relocation", "console", "serial", "port", "\n", ", ", ". "};
  std::mt19937 rng(seed);
  bytes out;
  // The loop can overshoot by part of a word and its space, at most 12 bytes here; the resize cuts
  // that off.
  out.reserve(size + 32);
  while (out.size() < size) {
    // The generator's sequence is fixed by the standard, and a plain remainder keeps it so; a
    // library distribution could give other data elsewhere.
    const char* w = words[rng() % std::size(words)];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    out.push_back(' ');
  }
  out.resize(size);
  return out;
}

// Uses the running test program as a sample of real code, repeated if it is shorter than size. The
// bytes change with each build, so tests may not expect fixed values.
bytes machine_code_data(size_t size) {
  const bytes self = read_file("/proc/self/exe");
  bytes out;
  out.reserve(size);
  while (out.size() < size) out.insert(out.end(), self.begin(), self.begin() + std::min(self.size(), size - out.size()));
  return out;
}

bytes random_data(size_t size, u32 seed) {
  std::mt19937 rng(seed);
  bytes out(size);
  for (auto& b : out) b = static_cast<u8>(rng());
  return out;
}

bytes run_data(size_t size) {
  bytes out(size);
  // Runs of 100000 equal bytes in turn: byte 250000 is in run 2 and so 'x', byte 300000 is zero
  // again.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<u8>((i / 100000) % 3 == 0 ? 0 : (i / 100000) % 3 == 1 ? 0xFF : 'x');
  return out;
}

bytes branch_dense_data(size_t size, u32 seed) {
  // 0xE8 and 0xE9 are the x86 call and jump opcodes, and 0x00 and 0xFF are the top address bytes
  // the filter looks for, so candidates come often and overlap.
  static const u8 alphabet[] = {0xE8, 0xE9, 0x00, 0xFF, 0x12, 0x80};
  std::mt19937 rng(seed);
  bytes out(size);
  for (auto& b : out) b = alphabet[rng() % std::size(alphabet)];
  return out;
}

bytes small_alphabet_data(size_t size, u32 seed) {
  std::mt19937 rng(seed);
  bytes out(size);
  // Sixteen equally likely letters carry four bits each, so the data shrinks to about half: 600
  // KiB still need several coded chunks of at most 64 KiB.
  for (auto& b : out) b = static_cast<u8>('a' + rng() % 16);
  return out;
}

outcome decode_fenced(const bytes& stream, size_t out_size) {
  fenced_buffer in(stream.size());
  fenced_buffer out(out_size);
  outcome o = run_decoder(stream, out.data(), out.size(), in);
  EXPECT_TRUE(in.intact());
  EXPECT_TRUE(out.intact()) << "decoder wrote before its output area";
  // Takes the whole area whatever the result code, so callers check the code first.
  o.out = out.contents();
  return o;
}

outcome decode_unbounded(const bytes& stream, size_t area_size) {
  fenced_buffer in(stream.size());
  fenced_buffer out(area_size);
  outcome o = run_decoder(stream, out.data(), SIZE_MAX, in);
  EXPECT_TRUE(out.intact());
  o.out = out.contents();
  return o;
}

u32 reference_crc32(const u8* p, size_t n) { return lzma_crc32(p, n, 0); }

namespace {

void put_le32(bytes& b, u32 v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}

void put_vli(bytes& b, u64 v) {
  while (v >= 0x80) {
    b.push_back(static_cast<u8>(v | 0x80));
    v >>= 7;
  }
  b.push_back(static_cast<u8>(v));
}

// Counts from the start of the given part, not of the vector.
void pad4(bytes& b, size_t from) {
  while ((b.size() - from) % 4) b.push_back(0);
}

}  // namespace

bytes lzma2_filter_flags(u8 dict_byte) { return {0x21, 0x01, dict_byte}; }

bytes wrap_block(const bytes& lzma2, const bytes& decoded, const bytes& filter_flags, u8 block_flags) {
  bytes s = {0xFD, '7', 'z', 'X', 'Z', 0x00, 0x00, 0x01};
  put_le32(s, reference_crc32(s.data() + 6, 2));

  bytes header = {0x00, block_flags};
  header.insert(header.end(), filter_flags.begin(), filter_flags.end());
  while ((header.size() + 4) % 4) header.push_back(0);
  // The stored size is in units of four bytes, less one, and includes the CRC still to come. Three
  // bytes of filter flags make 5, padded to 8, plus 4 is 12, stored as 2. It must be set before
  // the CRC is taken.
  header[0] = static_cast<u8>((header.size() + 4) / 4 - 1);
  put_le32(header, reference_crc32(header.data(), header.size()));

  const size_t block_start = s.size();
  s.insert(s.end(), header.begin(), header.end());
  s.insert(s.end(), lzma2.begin(), lzma2.end());
  // The index wants the block size without its padding. For a 12-byte header and only an end
  // marker that is 12 + 1 + 4 = 17, although the block takes up 20 bytes.
  const size_t unpadded = header.size() + lzma2.size() + 4;
  pad4(s, block_start);
  put_le32(s, reference_crc32(decoded.data(), decoded.size()));

  const size_t index_start = s.size();
  s.push_back(0x00);
  put_vli(s, 1);
  put_vli(s, unpadded);
  put_vli(s, decoded.size());
  pad4(s, index_start);
  // Covers the index from its first zero byte through the padding.
  put_le32(s, reference_crc32(s.data() + index_start, s.size() - index_start));
  const size_t index_size = s.size() - index_start;

  // Built apart because its CRC comes before it in the stream. An index of 8 bytes is stored as 1,
  // and the flags must repeat those of the stream header.
  bytes footer;
  put_le32(footer, static_cast<u32>(index_size / 4 - 1));
  footer.push_back(0x00);
  footer.push_back(0x01);
  put_le32(s, reference_crc32(footer.data(), footer.size()));
  s.insert(s.end(), footer.begin(), footer.end());
  s.push_back('Y');
  s.push_back('Z');
  return s;
}

}  // namespace boot::xz::testing
