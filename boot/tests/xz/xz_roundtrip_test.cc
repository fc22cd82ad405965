// Streams from liblzma and the xz tool over varied data decode to exactly
// what liblzma decodes them to, inside exact-size fenced buffers.
#include <gtest/gtest.h>

#include <functional>

#include "xz_support.h"

namespace boot::xz::testing {
namespace {

constexpr size_t KiB = 1024;
constexpr size_t MiB = 1024 * KiB;

// Both members are functions, so the table holds no data: a case builds its megabytes when its
// test runs and frees them afterwards.
struct roundtrip_case {
  const char* name;
  std::function<bytes()> data;
  std::function<bytes(const bytes&)> encode;
};

std::function<bytes(const bytes&)> lib(encoding e) {
  // The settings are captured by value, because the returned function is called long after this
  // one has returned.
  return [e](const bytes& d) { return liblzma_encode(d, e); };
}

std::function<bytes(const bytes&)> tool(std::string options) {
  return [options](const bytes& d) { return xz_tool_encode(d, options); };
}

// A value of zero is a real setting here; liblzma_encode() treats only negative values as "keep
// what the preset says". lc + lp must not exceed 4, or liblzma refuses the options and the encoder
// throws.
encoding with_lclppb(int lc, int lp, int pb) {
  encoding e;
  e.preset = 1;
  e.lc = lc;
  e.lp = lp;
  e.pb = pb;
  return e;
}

// Zero would leave the dictionary size of the preset in place.
encoding with_dict(u32 dict_size) {
  encoding e;
  e.dict_size = dict_size;
  return e;
}

encoding with_preset(u32 preset, bool extreme = false) {
  encoding e;
  e.preset = preset;
  e.extreme = extreme;
  return e;
}

encoding plain_lzma2() {
  encoding e;
  // Leaves LZMA2 as the only filter in the chain.
  e.x86 = false;
  return e;
}

// The offset is added to the position the x86 filter works with, in 32 bits. Starting at
// 0xFFFFFFF0, the position passes zero after 16 bytes, which the wrapping case relies on.
encoding with_start(u32 start) {
  encoding e;
  e.x86_start = start;
  return e;
}

encoding without_check() {
  encoding e;
  // The block then ends without a check field, so the decoder has nothing to compare its output
  // with.
  e.check = 0;
  return e;
}

// Random pieces do not compress, so the encoder stores them as uncompressed chunks, and the text
// after them has to start again with a state reset. Four pieces make 1000 KiB, two make 500 KiB;
// the index serves as seed, so no piece repeats an earlier one.
bytes text_and_random(size_t pieces) {
  bytes out;
  for (size_t i = 0; i < pieces; ++i) {
    bytes t = text_data(100 * KiB, static_cast<u32>(i));
    bytes r = random_data(150 * KiB, static_cast<u32>(i));
    out.insert(out.end(), t.begin(), t.end());
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// Sizes sit on either side of a limit where there is one: 65536 random bytes fit one uncompressed
// chunk, 65537 need two. A dictionary of 64 KiB + 1 has no encoding of its own, so the header
// states the next size up, 96 KiB. In the repeats case the second copy lies 700 KiB behind the
// first, within reach of 1 MiB. The uneven block list covers 271003 of 512000 bytes; xz repeats
// the last size, giving further blocks of 200000 and 40997.
const roundtrip_case cases[] = {
    {"empty", [] { return bytes{}; }, lib({})},
    {"one_byte", [] { return bytes{0xE8}; }, lib({})},
    {"five_byte_call", [] { return bytes{0xE8, 0x10, 0x00, 0x00, 0x00}; }, lib({})},
    {"text", [] { return text_data(300 * KiB, 1); }, lib({})},
    {"machine_code", [] { return machine_code_data(1 * MiB); }, lib({})},
    {"random", [] { return random_data(200 * KiB, 2); }, lib({})},
    {"long_runs", [] { return run_data(3 * MiB); }, lib(with_preset(1))},
    {"branch_dense", [] { return branch_dense_data(256 * KiB, 3); }, lib({})},
    {"text_without_x86", [] { return text_data(300 * KiB, 4); }, lib(plain_lzma2())},
    {"machine_code_without_check", [] { return machine_code_data(256 * KiB); }, lib(without_check())},
    // LZMA2 chunks: at most 2 MiB decoded, at most 64 KiB coded.
    {"text_2MiB_minus_1", [] { return text_data(2 * MiB - 1, 5); }, lib(with_preset(0))},
    {"text_2MiB", [] { return text_data(2 * MiB, 5); }, lib(with_preset(0))},
    {"text_2MiB_plus_1", [] { return text_data(2 * MiB + 1, 5); }, lib(with_preset(0))},
    {"text_5MiB", [] { return text_data(5 * MiB, 6); }, lib(with_preset(1))},
    {"random_64KiB_minus_1", [] { return random_data(64 * KiB - 1, 7); }, lib({})},
    {"random_64KiB", [] { return random_data(64 * KiB, 7); }, lib({})},
    {"random_64KiB_plus_1", [] { return random_data(64 * KiB + 1, 7); }, lib({})},
    {"small_alphabet_many_coded_chunks", [] { return small_alphabet_data(600 * KiB, 8); }, lib({})},
    {"text_random_text_state_resets", [] { return text_and_random(4); }, lib({})},
    // Dictionary sizes: smallest, odd and even encodings, smaller than the data.
    {"dict_4KiB", [] { return machine_code_data(512 * KiB); }, lib(with_dict(4 * KiB))},
    {"dict_12KiB", [] { return text_data(512 * KiB, 9); }, lib(with_dict(12 * KiB))},
    {"dict_64KiB_plus_1", [] { return machine_code_data(512 * KiB); }, lib(with_dict(64 * KiB + 1))},
    {"dict_1MiB_over_repeats", [] { bytes r = random_data(700 * KiB, 10); r.insert(r.end(), r.begin(), r.end()); return r; },
     lib(with_dict(1 * MiB))},
    // Literal and position bits.
    {"lc0_lp0_pb0", [] { return machine_code_data(400 * KiB); }, lib(with_lclppb(0, 0, 0))},
    {"lc4_lp0_pb4", [] { return machine_code_data(400 * KiB); }, lib(with_lclppb(4, 0, 4))},
    {"lc0_lp4_pb2", [] { return machine_code_data(400 * KiB); }, lib(with_lclppb(0, 4, 2))},
    {"lc1_lp3_pb1", [] { return text_data(400 * KiB, 11); }, lib(with_lclppb(1, 3, 1))},
    {"lc3_lp1_pb3", [] { return text_data(400 * KiB, 11); }, lib(with_lclppb(3, 1, 3))},
    {"lc2_lp2_pb0", [] { return branch_dense_data(200 * KiB, 12); }, lib(with_lclppb(2, 2, 0))},
    // Presets.
    {"preset0", [] { return machine_code_data(600 * KiB); }, lib(with_preset(0))},
    {"preset3", [] { return machine_code_data(600 * KiB); }, lib(with_preset(3))},
    {"preset5", [] { return machine_code_data(600 * KiB); }, lib(with_preset(5))},
    {"preset7", [] { return machine_code_data(600 * KiB); }, lib(with_preset(7))},
    {"preset9", [] { return machine_code_data(600 * KiB); }, lib(with_preset(9))},
    {"preset0e", [] { return text_data(300 * KiB, 13); }, lib(with_preset(0, true))},
    {"preset6e", [] { return machine_code_data(300 * KiB); }, lib(with_preset(6, true))},
    {"x86_start_offset", [] { return machine_code_data(300 * KiB); }, lib(with_start(0x1000))},
    {"x86_start_offset_wraps", [] { return branch_dense_data(100 * KiB, 14); }, lib(with_start(0xFFFFFFF0))},
    // The xz tool, as the image build runs it.
    {"tool_image_options", [] { return machine_code_data(1 * MiB); },
     tool("--check=crc32 --x86 --lzma2=preset=9,dict=32MiB")},
    {"tool_preset1", [] { return text_data(200 * KiB, 15); }, tool("--check=crc32 --x86 --lzma2=preset=1")},
    {"tool_extreme_lc_lp_pb", [] { return machine_code_data(300 * KiB); },
     tool("--check=crc32 --x86 --lzma2=preset=6e,lc=2,lp=2,pb=1")},
    {"tool_x86_start", [] { return machine_code_data(200 * KiB); }, tool("--check=crc32 --x86=start=4096 --lzma2")},
    {"tool_check_none", [] { return text_data(100 * KiB, 16); }, tool("--check=none --x86 --lzma2")},
    {"tool_blocks", [] { return machine_code_data(700 * KiB); }, tool("--check=crc32 --block-size=100KiB --x86 --lzma2")},
    {"tool_blocks_of_uneven_sizes", [] { return text_and_random(2); },
     tool("--check=crc32 --block-list=1000,70000,3,200000 --x86 --lzma2=preset=2")},
};

// Without this googletest would dump the bytes of the std::function members.
void PrintTo(const roundtrip_case& c, std::ostream* os) { *os << c.name; }

class RoundTrip : public ::testing::TestWithParam<roundtrip_case> {};

TEST_P(RoundTrip, MatchesLiblzmaInsideExactBuffers) {
  const bytes data = GetParam().data();
  const bytes stream = GetParam().encode(data);
  const bytes reference = liblzma_decode(stream);
  // Settles first that the encoder and liblzma agree on the data. If this fails, the stream or the
  // set-up is at fault and the decoder has not been run yet.
  ASSERT_EQ(reference, data);

  const outcome fenced = decode_fenced(stream, data.size());
  ASSERT_EQ(fenced.code, stream_end);
  // Reaching the very end of the input means the index and footer were consumed too, not just the
  // blocks.
  EXPECT_EQ(fenced.in_pos, stream.size());
  EXPECT_EQ(fenced.out_pos, data.size());
  // EXPECT_TRUE on a comparison, since EXPECT_EQ would try to print vectors of up to several
  // megabytes on a mismatch.
  EXPECT_TRUE(fenced.out == reference) << "output differs from liblzma's";

  // The same stream again with SIZE_MAX as the stated output size. The limit no longer tells the
  // decoder where to stop, so the end must come from the stream, while the real area is still
  // exactly data.size() bytes.
  const outcome unbounded = decode_unbounded(stream, data.size());
  ASSERT_EQ(unbounded.code, stream_end);
  EXPECT_EQ(unbounded.out_pos, data.size());
  EXPECT_TRUE(unbounded.out == reference);
}

// The lambda turns each row's name into the test's suffix; two rows with the same name would be
// rejected.
INSTANTIATE_TEST_SUITE_P(Streams, RoundTrip, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace boot::xz::testing
