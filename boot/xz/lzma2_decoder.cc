#include "lzma2_decoder.h"

namespace boot::xz {
namespace {

constexpr u8 control_end = 0x00;
constexpr u8 control_copy_reset_dict = 0x01;
constexpr u8 control_copy = 0x02;
constexpr u8 control_lzma = 0x80;

// Reset levels of an LZMA chunk (bits 5-6 of its control byte).
constexpr u32 reset_state = 1;
constexpr u32 reset_properties = 2;
constexpr u32 reset_dictionary = 3;

constexpr u32 properties_limit = 9 * 5 * 5;

size_t space(const u8* p, const u8* end) { return static_cast<size_t>(end - p); }

}  // namespace

result lzma2_decode(lzma_state& s, const u8*& in_io, const u8* in_end, u8*& out_io, size_t out_room) {
  const u8* in = in_io;
  u8* const out = out_io;
  lzma_window w{out, out};
  const auto room_left = [&] { return out_room - static_cast<size_t>(w.pos - out); };
  bool need_dictionary = true;
  bool need_properties = true;

  for (;;) {
    if (in == in_end) return buf_error;
    const u8 control = *in++;
    if (control == control_end) break;

    if (control < control_lzma) {
      if (control > control_copy) return data_error;
      if (control == control_copy_reset_dict) {
        // What follows a fresh dictionary starts afresh too: the next LZMA
        // chunk has to bring properties (and with them a state reset).
        w.dict = w.pos;
        need_dictionary = false;
        need_properties = true;
      } else if (need_dictionary) {
        return data_error;
      }
      if (space(in, in_end) < 2) return buf_error;
      const size_t size = ((size_t{in[0]} << 8) | in[1]) + 1;
      in += 2;
      if (space(in, in_end) < size || room_left() < size) return buf_error;
      for (const u8* stop = in + size; in != stop;) *w.pos++ = *in++;
      continue;
    }

    const u32 reset = (control >> 5) & 3;
    if (reset == reset_dictionary) {
      w.dict = w.pos;
      need_dictionary = false;
    } else if (need_dictionary) {
      return data_error;
    }
    if (space(in, in_end) < 4) return buf_error;
    const size_t out_size = ((size_t{control & 0x1Fu} << 16) | (size_t{in[0]} << 8) | in[1]) + 1;
    const size_t in_size = ((size_t{in[2]} << 8) | in[3]) + 1;
    in += 4;
    if (reset >= reset_properties) {
      if (in == in_end) return buf_error;
      u32 props = *in++;
      if (props >= properties_limit) return data_error;
      const u32 lc = props % 9;
      props /= 9;
      const u32 lp = props % 5;
      const u32 pb = props / 5;
      if (lc + lp > lzma_lc_lp_max) return data_error;
      lzma_set_properties(s, lc, lp, pb);
      need_properties = false;
    } else if (need_properties) {
      return data_error;
    }
    if (reset >= reset_state) lzma_reset(s);
    if (space(in, in_end) < in_size || room_left() < out_size) return buf_error;
    if (!lzma_decode_chunk(s, w, in, in_size, out_size)) return data_error;
    in += in_size;
  }

  in_io = in;
  out_io = w.pos;
  return ok;
}

}  // namespace boot::xz
