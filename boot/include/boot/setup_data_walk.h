// Guard for a walk along setup_data links. A loader may hand over a list that
// comes back on itself; the guard notices once the walk has gone round the
// loop (Brent's cycle detection), by which time every distinct node has been
// passed. It keeps no memory of the nodes, only one earlier link.
#pragma once

#include <boot/types.h>

namespace boot {

class setup_data_loop_guard {
 public:
  explicit setup_data_loop_guard(u64 head) : marker_(head) {}

  // Called with each next link the walk is about to follow; true when that
  // link leads back to a node already passed.
  bool comes_round(u64 link);

 private:
  u64 marker_;
  u32 stretch_ = 1;
  u32 steps_ = 1;
};

}  // namespace boot
