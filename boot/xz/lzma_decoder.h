// LZMA: the range decoder with its adaptive probabilities and the
// literal/match loop, one LZMA2 chunk at a time. The window is the output
// buffer itself: matches copy straight from earlier output.
#pragma once

#include <boot/types.h>

namespace boot::xz {

inline constexpr u32 lzma_states = 12;
inline constexpr u32 lzma_pos_states_max = 16;
inline constexpr u32 lzma_literal_size = 0x300;
inline constexpr u32 lzma_lc_lp_max = 4;
inline constexpr u32 lzma_len_states = 4;
inline constexpr u32 lzma_full_distances = 128;
inline constexpr u32 lzma_end_pos_model = 14;

struct lzma_length_probs {
  u16 choice;
  u16 choice2;
  u16 low[lzma_pos_states_max][8];
  u16 mid[lzma_pos_states_max][8];
  u16 high[256];
};

// All u16 so that a reset can walk them as one array; the literal coders come
// last because only 0x300 << (lc + lp) of them are in use.
struct lzma_probs {
  u16 is_match[lzma_states][lzma_pos_states_max];
  u16 is_rep[lzma_states];
  u16 is_rep0[lzma_states];
  u16 is_rep1[lzma_states];
  u16 is_rep2[lzma_states];
  u16 is_rep0_long[lzma_states][lzma_pos_states_max];
  u16 dist_slot[lzma_len_states][64];
  u16 dist_special[lzma_full_distances - lzma_end_pos_model];
  u16 dist_align[15];
  lzma_length_probs match_len;
  lzma_length_probs rep_len;
  u16 literal[lzma_literal_size << lzma_lc_lp_max];
};

struct lzma_state {
  lzma_probs probs;
  u32 state;
  u32 rep0, rep1, rep2, rep3;
  u32 lc, lp, pb;
};

// The output window of one LZMA2 stretch: the dictionary starts at dict (the
// last dictionary reset), decoding stands at pos.
struct lzma_window {
  u8* dict;
  u8* pos;
};

// lc + lp <= 4, pb <= 4, as LZMA2 allows.
void lzma_set_properties(lzma_state& s, u32 lc, u32 lp, u32 pb);
// Probabilities back to even, state and repeat distances to zero.
void lzma_reset(lzma_state& s);

// Decodes one chunk: exactly in_size compressed bytes into exactly
// out_size bytes at w.pos. False on corrupt data; w.pos then stands
// somewhere inside the chunk.
bool lzma_decode_chunk(lzma_state& s, lzma_window& w, const u8* in, size_t in_size, size_t out_size);

}  // namespace boot::xz
