// The word both host locks keep their holder in: 0 when free.
#pragma once

#include <cstdint>
#include <thread>

namespace host {

// Spins until the word is free, then makes `holder` its holder.
inline void take_lock_word(uint32_t* word, uint32_t holder) {
  for (;;) {
    uint32_t expected = 0;
    if (__atomic_compare_exchange_n(word, &expected, holder, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
    std::this_thread::yield();
  }
}

}  // namespace host
