// Allocation flags.
#pragma once

typedef unsigned int gfp_t;

#define __GFP_ZERO 0x100u
#define __GFP_DIRECT_RECLAIM 0x400u  // the allocation may sleep
#define GFP_NOWAIT 0x800u
#define GFP_ATOMIC 0xa20u
#define GFP_KERNEL 0xcc0u

inline bool gfpflags_allow_blocking(gfp_t flags) { return (flags & __GFP_DIRECT_RECLAIM) != 0; }
