// Damaged, cut and foreign input: the right result code, and never a byte
// read or written outside the buffers.
#include <gtest/gtest.h>

#include <functional>

#include "xz_support.h"

namespace boot::xz::testing {
namespace {

// Where the parts of a one-block stream lie.
struct layout {
  // Byte offsets from the start of the stream, in stream order.
  size_t block_header;
  size_t block_data;
  size_t check;
  size_t index;
  size_t footer;
};

layout layout_of(const bytes& s) {
  layout l;
  l.block_header = 12;
  // The stream header takes 12 bytes. The block header's first byte stores its size in four-byte
  // units less one, so 2 means 12 bytes and puts the data at 24.
  l.block_data = l.block_header + (size_t{s[12]} + 1) * 4;
  l.footer = s.size() - 12;
  const u32 backward = u32{s[l.footer + 4]} | (u32{s[l.footer + 5]} << 8) | (u32{s[l.footer + 6]} << 16) |
                       (u32{s[l.footer + 7]} << 24);
  // The footer's backward size is stored the same way, and the index ends where the footer begins.
  l.index = l.footer - (size_t{backward} + 1) * 4;
  // Four bytes are right for a CRC32 check; a stream with a longer check would need another step
  // back.
  l.check = l.index - 4;
  return l;
}

// Three pages, so that the output area touches both of its fences.
bytes sample() {
  // 8192 + 4096 = 12288 bytes, a multiple of a 4096-byte page.
  bytes d = machine_code_data(8192);
  bytes t = text_data(4096, 21);
  d.insert(d.end(), t.begin(), t.end());
  return d;
}

const bytes& sample_stream() {
  // Encoded once, on first use. The function-local static also makes it usable from the foreign
  // table, which is filled during static initialization.
  static const bytes s = liblzma_encode(sample(), {});
  return s;
}

// The position is a function because it depends on the encoded stream; the mask is XORed into the
// byte found there.
struct flip_case {
  const char* name;
  std::function<size_t(const layout&)> offset;
  u8 mask;
  result expected;
};

// Lets the test framework print the row's name instead of its raw bytes.
void PrintTo(const flip_case& c, std::ostream* os) { *os << c.name; }

// Damage to the magic gives format_error and everything behind it data_error. That includes flags
// and filter id, because the flip no longer agrees with the CRC32 stored over them. The first
// LZMA2 chunk header takes six bytes, so offset 6 is the first byte of the range coder and 9 lies
// within its four code bytes.
const flip_case flips[] = {
    {"magic_first_byte", [](const layout&) { return 0; }, 0x01, format_error},
    {"magic_last_byte", [](const layout&) { return 5; }, 0x80, format_error},
    {"stream_flags_reserved_byte", [](const layout&) { return 6; }, 0x01, data_error},
    {"stream_flags_check_type", [](const layout&) { return 7; }, 0x04, data_error},
    {"stream_header_crc", [](const layout&) { return 9; }, 0x10, data_error},
    {"block_header_size", [](const layout& l) { return l.block_header; }, 0x01, data_error},
    {"block_header_flags", [](const layout& l) { return l.block_header + 1; }, 0x40, data_error},
    {"block_header_filter_id", [](const layout& l) { return l.block_header + 2; }, 0x02, data_error},
    {"block_header_crc", [](const layout& l) { return l.block_data - 1; }, 0x80, data_error},
    {"lzma2_control", [](const layout& l) { return l.block_data; }, 0x40, data_error},
    {"lzma2_chunk_size", [](const layout& l) { return l.block_data + 2; }, 0x01, data_error},
    {"lzma2_first_range_byte", [](const layout& l) { return l.block_data + 6; }, 0x01, data_error},
    {"lzma2_code", [](const layout& l) { return l.block_data + 9; }, 0x20, data_error},
    {"lzma2_middle", [](const layout& l) { return (l.block_data + l.check) / 2; }, 0x08, data_error},
    {"check", [](const layout& l) { return l.check + 1; }, 0x01, data_error},
    {"index_indicator", [](const layout& l) { return l.index; }, 0x01, data_error},
    {"index_count", [](const layout& l) { return l.index + 1; }, 0x02, data_error},
    {"index_unpadded_size", [](const layout& l) { return l.index + 2; }, 0x04, data_error},
    {"index_crc", [](const layout& l) { return l.footer - 1; }, 0x01, data_error},
    {"footer_crc", [](const layout& l) { return l.footer; }, 0x01, data_error},
    {"footer_backward_size", [](const layout& l) { return l.footer + 4; }, 0x01, data_error},
    {"footer_flags", [](const layout& l) { return l.footer + 9; }, 0x02, data_error},
    {"footer_magic", [](const layout& l) { return l.footer + 11; }, 0x01, data_error},
};

class BitFlip : public ::testing::TestWithParam<flip_case> {};

TEST_P(BitFlip, GivesItsResultCode) {
  bytes s = sample_stream();
  // The layout is computed from the intact stream; after the flip, the size fields it reads could
  // be wrong.
  const size_t at = GetParam().offset(layout_of(s));
  ASSERT_LT(at, s.size());
  s[at] ^= GetParam().mask;
  EXPECT_EQ(decode_fenced(s, sample().size()).code, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Regions, BitFlip, ::testing::ValuesIn(flips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Damage, EveryBitFlipOfASmallStreamIsCaught) {
  // Kept small because the loops decode once for every bit of the stream.
  const bytes data = machine_code_data(700);
  const bytes stream = liblzma_encode(data, {});
  for (size_t i = 0; i < stream.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      // A fresh copy per bit, so that exactly one bit differs.
      bytes s = stream;
      s[i] ^= static_cast<u8>(1u << bit);
      const result r = decode_fenced(s, data.size()).code;
      // Which error appears depends on the field hit: a changed size can make the decoder run out
      // of input and give buf_error. Success is not accepted for a single flip.
      ASSERT_TRUE(r == format_error || r == options_error || r == data_error || r == buf_error)
          << "byte " << i << " bit " << bit << " gave " << r;
    }
  }
}

TEST(Damage, EveryCutOfAStreamIsABufferError) {
  const bytes data = sample();
  const bytes stream = liblzma_encode(data, {});
  // Goes from no input up to one byte short of the full stream.
  for (size_t n = 0; n < stream.size(); ++n) {
    const bytes cut(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(n));
    const outcome o = decode_fenced(cut, data.size());
    ASSERT_EQ(o.code, buf_error) << "cut at " << n;
    // A failed decode reports no input as consumed, however far it had read.
    ASSERT_EQ(o.in_pos, 0u);
  }
}

TEST(Damage, OutputTooSmallIsABufferErrorWithinTheArea) {
  const bytes data = sample();
  const bytes stream = liblzma_encode(data, {});
  // Sizes 0, 1, 8192 and 12287: nothing, almost nothing, a whole number of pages, and one byte too
  // few.
  for (size_t size : {size_t{0}, size_t{1}, data.size() - 4096, data.size() - 1}) {
    EXPECT_EQ(decode_fenced(stream, size).code, buf_error) << "output of " << size;
  }
}

struct foreign_case {
  const char* name;
  bytes input;
  result expected;
};

void PrintTo(const foreign_case& c, std::ostream* os) { *os << c.name; }

// The prefix is taken by value and extended, so the stream passed in stays unchanged.
bytes with_prefix(bytes prefix, const bytes& s) {
  prefix.insert(prefix.end(), s.begin(), s.end());
  return prefix;
}

// Input that agrees with the magic as far as it goes is merely too short and gives buf_error. The
// first byte that disagrees gives format_error, even when fewer than six bytes are present.
const foreign_case foreign[] = {
    {"empty", {}, buf_error},
    {"magic_start_only", {0xFD, '7', 'z'}, buf_error},
    {"magic_only", {0xFD, '7', 'z', 'X', 'Z', 0x00}, buf_error},
    {"one_wrong_byte", {0x00}, format_error},
    {"wrong_early_in_short_input", {0xFD, '7', 'y'}, format_error},
    {"gzip", {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00}, format_error},
    {"lzma_alone", {0x5D, 0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, format_error},
    {"stream_padding_in_front", with_prefix({0, 0, 0, 0}, sample_stream()), format_error},
};

class Foreign : public ::testing::TestWithParam<foreign_case> {};

// The output size has no influence, since these inputs fail at the magic before anything is
// decoded.
TEST_P(Foreign, GivesItsResultCode) { EXPECT_EQ(decode_fenced(GetParam().input, 4096).code, GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Inputs, Foreign, ::testing::ValuesIn(foreign),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StreamEnd, NothingAfterTheFooterIsRead) {
  const bytes data = sample();
  const bytes stream = sample_stream();
  bytes followed = stream;
  // Stands for data stored directly behind a stream, such as a length trailer.
  for (u8 b : {0x74, 0xAA, 0xF7, 0x00}) followed.push_back(b);
  const outcome trailer = decode_fenced(followed, data.size());
  ASSERT_EQ(trailer.code, stream_end);
  // The input position must stop at the footer's end, so a caller can find what follows.
  EXPECT_EQ(trailer.in_pos, stream.size());

  bytes two = stream;
  two.insert(two.end(), stream.begin(), stream.end());
  // There is room for both outputs, so stopping after the first stream is due to its footer and
  // not to a full buffer.
  const outcome first = decode_fenced(two, 2 * data.size());
  ASSERT_EQ(first.code, stream_end);
  EXPECT_EQ(first.in_pos, stream.size());
  EXPECT_EQ(first.out_pos, data.size());
}

}  // namespace
}  // namespace boot::xz::testing
