// 64-bit counters on a 32-bit machine: the writer brackets each update with a
// sequence counter (odd while the update is under way), so a reader on
// another processor can retry instead of seeing a torn value. Each copy has
// one writer; x86 keeps stores in order, so only the compiler needs fencing.
#pragma once

#include <stdint.h>

struct u64_stats_sync {
  uint32_t seq;
};

typedef struct {
  uint64_t v;
} u64_stats_t;

static inline void u64_stats_init(struct u64_stats_sync* syncp) { __atomic_store_n(&syncp->seq, 0, __ATOMIC_RELAXED); }

static inline void u64_stats_update_begin(struct u64_stats_sync* syncp) {
  __atomic_store_n(&syncp->seq, syncp->seq + 1, __ATOMIC_RELAXED);
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

static inline void u64_stats_update_end(struct u64_stats_sync* syncp) {
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  __atomic_store_n(&syncp->seq, syncp->seq + 1, __ATOMIC_RELAXED);
}

static inline void u64_stats_add(u64_stats_t* counter, uint64_t value) { counter->v += value; }
static inline void u64_stats_inc(u64_stats_t* counter) { counter->v += 1; }
