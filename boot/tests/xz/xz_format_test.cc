// Streams written by hand where liblzma would not write them: block headers,
// filter chains, stream flags and LZMA2 chunk sequences, valid and not.
#include <gtest/gtest.h>

#include "xz_support.h"

namespace boot::xz::testing {
namespace {

bytes concat(std::initializer_list<bytes> parts) {
  bytes out;
  for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Writes seven bits a byte, lowest first; the cast to u8 drops what v has above them and bit 7
// says that more follows. 300 becomes 0xAC 0x02, and zero is the single byte 0x00. The result is
// always the shortest form, so the non-minimal case spells its two bytes by hand.
bytes vli(u64 v) {
  bytes b;
  while (v >= 0x80) {
    b.push_back(static_cast<u8>(v | 0x80));
    v >>= 7;
  }
  b.push_back(static_cast<u8>(v));
  return b;
}

// An uncompressed LZMA2 chunk.
bytes copy_chunk(u8 control, const bytes& data) {
  // The size is stored less one, high byte first: 20000 bytes give 19999, or 0x4E 0x1F. Data must
  // hold 1 to 65536 bytes, since an empty vector would wrap to 0xFFFF and state 65536.
  bytes c = {control, static_cast<u8>((data.size() - 1) >> 8), static_cast<u8>(data.size() - 1)};
  c.insert(c.end(), data.begin(), data.end());
  return c;
}

const bytes& text() {
  // A static inside the function is built on first call, so the tables below can use it while they
  // are themselves being initialized.
  static const bytes t = text_data(20000, 31);
  return t;
}

const bytes& more_text() {
  static const bytes t = text_data(9000, 32);
  return t;
}

// Raw LZMA2 of text() without its end marker: one LZMA chunk that resets
// everything (control 0xE0).
const bytes& text_chunk() {
  static const bytes c = [] {
    bytes r = lzma2_raw_encode(text(), {});
    // Drops the 0x00 that ends the LZMA2 data, so further chunks can follow this one.
    r.pop_back();
    return r;
  }();
  return c;
}

const bytes& more_text_chunk() {
  static const bytes c = [] {
    bytes r = lzma2_raw_encode(more_text(), {});
    r.pop_back();
    return r;
  }();
  return c;
}

// more_text() in one chunk coded with lc = lp = pb = 0, which needs neither
// the byte before nor an aligned position, with its control byte changed to
// keep the dictionary (0xC0: new properties and state).
const bytes& independent_chunk() {
  static const bytes c = [] {
    bytes r = lzma2_raw_encode(more_text(), {.lc = 0, .lp = 0, .pb = 0});
    r.pop_back();
    // The low five bits belong to the decoded size, so they are kept. Matches in this chunk reach
    // back only into its own output, because it was encoded from an empty dictionary; they resolve
    // the same with text() in front.
    r[0] = static_cast<u8>(0xC0 | (r[0] & 0x1F));
    return r;
  }();
  return c;
}

// more_text_chunk() with its control byte changed to the given reset level
// (0 none, 1 state); the properties byte goes when the level drops below 2.
bytes more_text_chunk_with_reset(u8 level) {
  // Works only after a chunk coded with the same properties, since the chunk no longer carries its
  // own. text_chunk() qualifies: both are encoded with default settings.
  bytes c = more_text_chunk();
  c[0] = static_cast<u8>(0x80 | (level << 5) | (c[0] & 0x1F));
  // Index 5 follows the control byte, two bytes of decoded size and two of coded size.
  c.erase(c.begin() + 5);
  return c;
}

// Uncompressed data after which more_text_chunk() can go on without a
// dictionary reset: a whole number of 16-byte positions past text(), ending
// in the zero byte that a fresh encoder takes as the byte before.
const bytes& stop_gap() {
  static const bytes g = [] {
    bytes b = more_text();
    // 8992 is 562 * 16 and text() is 1250 * 16 bytes long, so the next chunk starts at 28992, a
    // multiple of 16. That is aligned for every pb up to 4.
    b.resize(8992);
    b.back() = 0;
    return b;
  }();
  return g;
}

const bytes end_marker = {0x00};

struct crafted_case {
  const char* name;
  bytes stream;
  // Rows that expect an error leave this empty, and the test does not look at it.
  bytes decoded;  // expected output when the result is stream_end
  result expected;
  bool liblzma_decodes = true;  // false where it wants memory for a dictionary
};

// googletest finds this by argument lookup and prints the name in place of the raw bytes of the
// struct.
void PrintTo(const crafted_case& c, std::ostream* os) { *os << c.name; }

// The block check and the index are computed from decoded, so rows that must fail still pass what
// their chunks spell out. The chunk sequence is then what gets refused, not a checksum.
bytes lzma2_only(const bytes& lzma2, const bytes& decoded) { return wrap_block(lzma2, decoded, lzma2_filter_flags()); }

// Filter_flags lands straight after the block flags byte, so callers can also put size fields
// before the filters or padding after them. The low two bits of block_flags hold the number of
// filters less one: 0x01 goes with two filters.
bytes text_block(const bytes& filter_flags, u8 block_flags) {
  return wrap_block(concat({text_chunk(), end_marker}), text(), filter_flags, block_flags);
}

bytes text_with_sizes(u64 compressed, u64 uncompressed) {
  // 0xC0 announces both size fields, which must come compressed first and ahead of the filter.
  return text_block(concat({vli(compressed), vli(uncompressed), lzma2_filter_flags()}), 0xC0);
}

// Only branch-free text, so the x86 filter changes nothing.
const bytes x86_flags = {0x04, 0x00};
// Filter 0x04 with four property bytes, the start offset 0x1000 in little-endian order.
const bytes x86_start_flags = {0x04, 0x04, 0x00, 0x10, 0x00, 0x00};

// Changes the check type in both places that state it and renews both checksums. Without that the
// decoder could refuse the stream for a bad CRC or for a header and footer that disagree, and the
// flag itself would go untested.
bytes with_stream_flags(bytes s, u8 second) {
  s[7] = second;
  const u32 crc = reference_crc32(s.data() + 6, 2);
  for (int i = 0; i < 4; ++i) s[8 + i] = static_cast<u8>(crc >> (8 * i));
  // The footer is the last 12 bytes: CRC, four bytes of index size, two of flags, then YZ. Its CRC
  // covers the six bytes between itself and YZ.
  const size_t footer = s.size() - 12;
  s[footer + 9] = second;
  const u32 footer_crc = reference_crc32(s.data() + footer + 4, 6);
  for (int i = 0; i < 4; ++i) s[footer + i] = static_cast<u8>(footer_crc >> (8 * i));
  return s;
}

// The extra byte is the end marker that text_block() appends, which counts as compressed data.
// This constant and the flag vectors must stay above the table, as initialization runs in order of
// definition.
const u64 text_compressed = text_chunk().size() + 1;

// Failing rows differ from a valid stream in one respect. For the properties byte, 225 is 9 * 5 *
// 5, the first value past the range, while 21 is 2 * 9 + 3, so lp = 2 and lc = 3 add up to 5. The
// oversized chunk states 65536 bytes but has only text() and the rest of the stream behind it.
const crafted_case crafted[] = {
    // Block headers and filter chains.
    {"lzma2_alone", text_block(lzma2_filter_flags(), 0x00), text(), stream_end},
    {"x86_then_lzma2", text_block(concat({x86_flags, lzma2_filter_flags()}), 0x01), text(), stream_end},
    {"x86_with_start_offset", text_block(concat({x86_start_flags, lzma2_filter_flags()}), 0x01), text(), stream_end},
    {"both_sizes_stated", text_with_sizes(text_compressed, text().size()), text(), stream_end},
    {"compressed_size_wrong", text_with_sizes(text_compressed + 1, text().size()), {}, data_error},
    {"uncompressed_size_wrong", text_with_sizes(text_compressed, text().size() - 1), {}, data_error},
    {"compressed_size_zero", text_with_sizes(0, text().size()), {}, data_error},
    {"uncompressed_size_zero", text_with_sizes(text_compressed, 0), {}, data_error},
    {"non_minimal_size_field", text_block(concat({{0x81, 0x00}, lzma2_filter_flags()}), 0x40), {}, data_error},
    {"dictionary_40", text_block(lzma2_filter_flags(40), 0x00), text(), stream_end, false},
    {"dictionary_41", text_block(lzma2_filter_flags(41), 0x00), {}, options_error},
    {"lzma2_properties_two_bytes", text_block({0x21, 0x02, 0x10, 0x00}, 0x00), {}, options_error},
    {"x86_properties_one_byte", text_block(concat({{0x04, 0x01, 0x00}, lzma2_filter_flags()}), 0x01), {}, options_error},
    {"x86_last", text_block(x86_flags, 0x00), {}, options_error},
    {"lzma2_then_x86", text_block(concat({lzma2_filter_flags(), x86_flags}), 0x01), {}, options_error},
    {"three_filters", text_block(concat({x86_flags, x86_flags, lzma2_filter_flags()}), 0x02), {}, options_error},
    {"delta_filter", text_block(concat({{0x03, 0x01, 0x00}, lzma2_filter_flags()}), 0x01), {}, options_error},
    {"reserved_block_flag", text_block(lzma2_filter_flags(), 0x04), {}, options_error},
    {"header_padding_not_zero", text_block(concat({lzma2_filter_flags(), {0x00, 0x00, 0x01}}), 0x00), {}, options_error},
    {"filter_properties_past_header", text_block({0x21, 0x20, 0x10}, 0x00), {}, data_error},
    // Stream flags.
    {"reserved_stream_flag", with_stream_flags(text_block(lzma2_filter_flags(), 0x00), 0x11), {}, options_error},
    {"check_crc64", with_stream_flags(text_block(lzma2_filter_flags(), 0x00), 0x04), {}, unsupported_check},
    {"check_reserved_id", with_stream_flags(text_block(lzma2_filter_flags(), 0x00), 0x02), {}, unsupported_check},
    // LZMA2 chunk sequences.
    {"empty_lzma2_data", lzma2_only(end_marker, {}), {}, stream_end},
    {"uncompressed_chunks", lzma2_only(concat({copy_chunk(0x01, text()), copy_chunk(0x02, more_text()), end_marker}),
                                       concat({text(), more_text()})),
     concat({text(), more_text()}), stream_end},
    {"dictionary_reset_inside_block", lzma2_only(concat({text_chunk(), more_text_chunk(), end_marker}),
                                                 concat({text(), more_text()})),
     concat({text(), more_text()}), stream_end},
    {"state_reset_after_uncompressed_chunk",
     lzma2_only(concat({text_chunk(), copy_chunk(0x02, stop_gap()), more_text_chunk_with_reset(1), end_marker}),
                concat({text(), stop_gap(), more_text()})),
     concat({text(), stop_gap(), more_text()}), stream_end},
    {"properties_reset_inside_block", lzma2_only(concat({text_chunk(), independent_chunk(), end_marker}),
                                                 concat({text(), more_text()})),
     concat({text(), more_text()}), stream_end},
    {"no_properties_after_dictionary_reset",
     lzma2_only(concat({text_chunk(), copy_chunk(0x01, stop_gap()), more_text_chunk_with_reset(1), end_marker}),
                concat({text(), stop_gap(), more_text()})),
     {}, data_error},
    {"first_chunk_keeps_dictionary", lzma2_only(concat({copy_chunk(0x02, text()), end_marker}), text()), {}, data_error},
    {"first_lzma_chunk_without_properties",
     lzma2_only(concat({copy_chunk(0x01, text()), more_text_chunk_with_reset(1), end_marker}), concat({text(), more_text()})),
     {}, data_error},
    {"invalid_control", lzma2_only(concat({{0x03}, copy_chunk(0x01, text()), end_marker}), text()), {}, data_error},
    {"properties_out_of_range", lzma2_only({0xE0, 0x00, 0x00, 0x00, 0x05, 225, 0, 0, 0, 0, 0, 0x00}, {0}), {}, data_error},
    {"lc_plus_lp_above_4", lzma2_only({0xE0, 0x00, 0x00, 0x00, 0x05, 21, 0, 0, 0, 0, 0, 0x00}, {0}), {}, data_error},
    {"range_coder_first_byte_not_zero", lzma2_only({0xE0, 0x00, 0x00, 0x00, 0x05, 0x5D, 1, 0, 0, 0, 0, 0x00}, {0}), {},
     data_error},
    {"chunk_larger_than_its_data", lzma2_only(concat({{0x01, 0xFF, 0xFF}, text(), end_marker}), text()), {}, buf_error},
};

class Crafted : public ::testing::TestWithParam<crafted_case> {};

TEST_P(Crafted, GivesItsResultCode) {
  const crafted_case& c = GetParam();
  // Valid streams get exactly the room they need. Failing ones get 64 KiB, more than the 37992
  // bytes of the longest sequence here and just enough for the oversized chunk, so it is the input
  // that runs out and not the output.
  const outcome o = decode_fenced(c.stream, c.expected == stream_end ? c.decoded.size() : 64 * 1024);
  ASSERT_EQ(o.code, c.expected);
  if (c.expected == stream_end) {
    EXPECT_EQ(o.out, c.decoded);
    // A second opinion on the handwritten bytes: a mistake shared by this file and the decoder
    // would show here. Failing rows stay out, because liblzma_decode() reports a refusal as a test
    // failure.
    if (c.liblzma_decodes) {
      EXPECT_EQ(liblzma_decode(c.stream), c.decoded) << "liblzma reads the stream differently";
    }
  }
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Streams, Crafted, ::testing::ValuesIn(crafted),
                         [](const auto& info) { return std::string(info.param.name); });

struct check_case {
  // The check id as the stream flags store it: 0 is none, 1 CRC-32, 4 CRC-64 and 10 SHA-256.
  int check;
  result expected;
};

class Checks : public ::testing::TestWithParam<check_case> {};

TEST_P(Checks, OnlyCrc32AndNoneAreVerifiable) {
  const bytes data = machine_code_data(50000);
  const bytes stream = liblzma_encode(data, {.check = GetParam().check});
  const outcome o = decode_fenced(stream, data.size());
  ASSERT_EQ(o.code, GetParam().expected);
  // A refused stream has no output worth comparing; the result code is the whole test then.
  if (o.code == stream_end) {
    EXPECT_EQ(o.out, data);
  }
}

INSTANTIATE_TEST_SUITE_P(Types, Checks,
                         ::testing::Values(check_case{0, stream_end}, check_case{1, stream_end},
                                           check_case{4, unsupported_check}, check_case{10, unsupported_check}),
                         [](const auto& info) { return "check_" + std::to_string(info.param.check); });

TEST(Filters, OtherBranchConvertersAreOptionsErrors) {
  const bytes data = machine_code_data(20000);
  for (const char* filter : {"--arm", "--armthumb", "--powerpc", "--sparc", "--ia64", "--delta=dist=4"}) {
    // CRC-32 is a check the decoder accepts, so the refusal must come from the filter. LZMA2 has
    // to be named last, since it ends the chain.
    const bytes stream = xz_tool_encode(data, std::string("--check=crc32 ") + filter + " --lzma2=preset=1");
    EXPECT_EQ(decode_fenced(stream, data.size()).code, options_error) << filter;
  }
}

}  // namespace
}  // namespace boot::xz::testing
