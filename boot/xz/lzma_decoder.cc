#include "lzma_decoder.h"

#include <boot/unaligned.h>

namespace boot::xz {
namespace {

constexpr u32 top_value = 1u << 24;
constexpr u32 prob_bits = 11;
constexpr u32 prob_init = 1u << (prob_bits - 1);
constexpr u32 move_bits = 5;

// A symbol takes at most 48 bit decodes (a match with the longest length
// and the farthest distance), each reading at most one byte; with this much
// input left, the fast loop needs no input bound test.
constexpr size_t max_symbol_input = 64;

constexpr u32 first_literal_state_after_match = 7;

struct range_decoder {
  u32 range;
  u32 code;
  const u8* in;
  const u8* end;
  bool overrun;
};

// Checked decoders test for the end of the chunk's input at every byte and
// feed zeros past it, remembering the overrun; unchecked ones rely on
// max_symbol_input.
template <bool Checked>
[[gnu::always_inline]] inline void normalize(range_decoder& rc) {
  if (rc.range < top_value) {
    rc.range <<= 8;
    if constexpr (Checked) {
      if (rc.in == rc.end) {
        rc.overrun = true;
        rc.code <<= 8;
        return;
      }
    }
    rc.code = (rc.code << 8) | *rc.in++;
  }
}

template <bool Checked>
[[gnu::always_inline]] inline u32 decode_bit(range_decoder& rc, u16& prob) {
  normalize<Checked>(rc);
  u32 p = prob;
  u32 bound = (rc.range >> prob_bits) * p;
  if (rc.code < bound) {
    rc.range = bound;
    prob = static_cast<u16>(p + (((1u << prob_bits) - p) >> move_bits));
    return 0;
  }
  rc.range -= bound;
  rc.code -= bound;
  prob = static_cast<u16>(p - (p >> move_bits));
  return 1;
}

// The same without a branch on the bit, for the literal and tree bits that
// are too random to predict: target is the value the probability moves
// towards (31 for a one, 2048 for a zero), and p + ((target - p) >> 5) with
// an arithmetic shift is exactly the branchy update.
template <bool Checked>
[[gnu::always_inline]] inline u32 decode_bit_unbranched(range_decoder& rc, u16& prob) {
  normalize<Checked>(rc);
  const u32 p = prob;
  const u32 bound = (rc.range >> prob_bits) * p;
  const u32 bit = rc.code >= bound;
  const u32 mask = 0u - bit;
  rc.code -= bound & mask;
  rc.range = bound ^ ((bound ^ (rc.range - bound)) & mask);
  const u32 target = (mask & ((1u << move_bits) - 1)) | (~mask & (1u << prob_bits));
  prob = static_cast<u16>(p + static_cast<u32>(static_cast<s32>(target - p) >> move_bits));
  return bit;
}

template <bool Checked, u32 Bits>
[[gnu::always_inline]] inline u32 decode_tree(range_decoder& rc, u16* probs) {
  u32 sym = 1;
  do {
    sym = (sym << 1) | decode_bit_unbranched<Checked>(rc, probs[sym]);
  } while (sym < (1u << Bits));
  return sym - (1u << Bits);
}

// Least significant bit first; probs[0] is the root, the tree takes
// 2^bits - 1 entries.
template <bool Checked>
[[gnu::always_inline]] inline u32 decode_reverse(range_decoder& rc, u16* probs, u32 bits) {
  u32 m = 1;
  u32 value = 0;
  for (u32 i = 0; i < bits; ++i) {
    u32 bit = decode_bit<Checked>(rc, probs[m - 1]);
    m = (m << 1) | bit;
    value |= bit << i;
  }
  return value;
}

template <bool Checked>
[[gnu::always_inline]] inline u32 decode_direct(range_decoder& rc, u32 bits) {
  u32 value = 0;
  do {
    normalize<Checked>(rc);
    rc.range >>= 1;
    rc.code -= rc.range;
    u32 t = 0u - (rc.code >> 31);
    rc.code += rc.range & t;
    value = (value << 1) + (t + 1);
  } while (--bits);
  return value;
}

// Match length minus 2.
template <bool Checked>
[[gnu::always_inline]] inline u32 decode_length(range_decoder& rc, lzma_length_probs& p, u32 pos_state) {
  if (!decode_bit<Checked>(rc, p.choice)) return decode_tree<Checked, 3>(rc, p.low[pos_state]);
  if (!decode_bit<Checked>(rc, p.choice2)) return 8 + decode_tree<Checked, 3>(rc, p.mid[pos_state]);
  return 16 + decode_tree<Checked, 8>(rc, p.high);
}

// Distance minus 1; all ones is the end marker, which the caller refuses
// like any distance beyond the dictionary.
template <bool Checked>
[[gnu::always_inline]] inline u32 decode_distance(range_decoder& rc, lzma_probs& p, u32 len) {
  u32 len_state = len < lzma_len_states - 1 ? len : lzma_len_states - 1;
  u32 slot = decode_tree<Checked, 6>(rc, p.dist_slot[len_state]);
  if (slot < 4) return slot;
  u32 direct = (slot >> 1) - 1;
  u32 dist = (2 | (slot & 1)) << direct;
  if (slot < lzma_end_pos_model) return dist + decode_reverse<Checked>(rc, p.dist_special + dist - slot, direct);
  dist += decode_direct<Checked>(rc, direct - 4) << 4;
  return dist + decode_reverse<Checked>(rc, p.dist_align, 4);
}

// Forward copy from dist bytes back. From a distance of four on, a word
// read lies wholly in bytes already written, so words go as fast as bytes.
[[gnu::always_inline]] inline void copy_match(u8*& pos, u32 dist, u32 len) {
  const u8* src = pos - dist;
  u8* p = pos;
  if (dist >= 4) {
    for (; len >= 4; len -= 4, p += 4, src += 4) store_u32(p, load_u32(src));
  }
  for (; len; --len) *p++ = *src++;
  pos = p;
}

enum class run { done, need_checked, corrupt };

template <bool Checked>
run decode_symbols(lzma_state& s, range_decoder& rc, u8* dict, u8*& pos_io, u8* end) {
  lzma_probs& p = s.probs;
  u8* pos = pos_io;
  u32 state = s.state;
  u32 rep0 = s.rep0, rep1 = s.rep1, rep2 = s.rep2, rep3 = s.rep3;
  const u32 pos_mask = (1u << s.pb) - 1;
  const u32 literal_pos_mask = (1u << s.lp) - 1;
  const u32 lc = s.lc;
  run result = run::done;

  while (pos != end) {
    if constexpr (!Checked) {
      if (static_cast<size_t>(rc.end - rc.in) < max_symbol_input) {
        result = run::need_checked;
        break;
      }
    }
    const u32 total = static_cast<u32>(pos - dict);
    const u32 pos_state = total & pos_mask;

    if (!decode_bit<Checked>(rc, p.is_match[state][pos_state])) {
      u32 prev = total ? pos[-1] : 0;
      u16* probs = p.literal + lzma_literal_size * (((total & literal_pos_mask) << lc) + (prev >> (8 - lc)));
      u32 sym = 1;
      if (state < first_literal_state_after_match) {
        do {
          sym = (sym << 1) | decode_bit_unbranched<Checked>(rc, probs[sym]);
        } while (sym < 0x100);
      } else {
        // Matched literal: follow the byte at rep0 while the bits agree.
        u32 match = pos[-static_cast<ptrdiff_t>(rep0) - 1];
        u32 offset = 0x100;
        do {
          match <<= 1;
          u32 match_bit = match & offset;
          u32 bit = decode_bit_unbranched<Checked>(rc, probs[offset + match_bit + sym]);
          sym = (sym << 1) | bit;
          offset &= match_bit ^ (bit - 1);
        } while (sym < 0x100);
      }
      *pos++ = static_cast<u8>(sym);
      state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
      continue;
    }

    u32 len;
    if (!decode_bit<Checked>(rc, p.is_rep[state])) {
      len = decode_length<Checked>(rc, p.match_len, pos_state);
      state = state < first_literal_state_after_match ? 7 : 10;
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      rep0 = decode_distance<Checked>(rc, p, len);
    } else {
      if (!decode_bit<Checked>(rc, p.is_rep0[state])) {
        if (!decode_bit<Checked>(rc, p.is_rep0_long[state][pos_state])) {
          if (rep0 >= total) {
            result = run::corrupt;
            break;
          }
          state = state < first_literal_state_after_match ? 9 : 11;
          *pos = pos[-static_cast<ptrdiff_t>(rep0) - 1];
          ++pos;
          continue;
        }
      } else {
        u32 dist;
        if (!decode_bit<Checked>(rc, p.is_rep1[state])) {
          dist = rep1;
        } else {
          if (!decode_bit<Checked>(rc, p.is_rep2[state])) {
            dist = rep2;
          } else {
            dist = rep3;
            rep3 = rep2;
          }
          rep2 = rep1;
        }
        rep1 = rep0;
        rep0 = dist;
      }
      len = decode_length<Checked>(rc, p.rep_len, pos_state);
      state = state < first_literal_state_after_match ? 8 : 11;
    }

    len += 2;
    if (rep0 >= total || len > static_cast<size_t>(end - pos)) {
      result = run::corrupt;
      break;
    }
    copy_match(pos, rep0 + 1, len);
  }

  pos_io = pos;
  s.state = state;
  s.rep0 = rep0;
  s.rep1 = rep1;
  s.rep2 = rep2;
  s.rep3 = rep3;
  return result;
}

}  // namespace

void lzma_set_properties(lzma_state& s, u32 lc, u32 lp, u32 pb) {
  s.lc = lc;
  s.lp = lp;
  s.pb = pb;
}

void lzma_reset(lzma_state& s) {
  u16* p = reinterpret_cast<u16*>(&s.probs);
  u16* end = s.probs.literal + (lzma_literal_size << (s.lc + s.lp));
  while (p != end) *p++ = prob_init;
  s.state = 0;
  s.rep0 = s.rep1 = s.rep2 = s.rep3 = 0;
}

bool lzma_decode_chunk(lzma_state& s, lzma_window& w, const u8* in, size_t in_size, size_t out_size) {
  // Five bytes start the range decoder: a zero, then the first code word.
  if (in_size < 5 || in[0] != 0) return false;
  range_decoder rc{0xFFFFFFFF, 0, in + 5, in + in_size, false};
  for (int i = 1; i < 5; ++i) rc.code = (rc.code << 8) | in[i];

  u8* end = w.pos + out_size;
  run r = decode_symbols<false>(s, rc, w.dict, w.pos, end);
  if (r == run::need_checked) r = decode_symbols<true>(s, rc, w.dict, w.pos, end);
  if (r != run::done) return false;
  // The encoder's flush leaves the decoder one normalisation short of the
  // end, with nothing left of the code.
  normalize<true>(rc);
  return !rc.overrun && rc.in == rc.end && rc.code == 0;
}

}  // namespace boot::xz
