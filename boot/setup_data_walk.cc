#include <boot/setup_data_walk.h>

namespace boot {

// The marker stays put for stretches of 1, 2, 4, ... links and then moves to
// the walk's position: once a stretch is as long as the loop, the walk meets
// the marker again.
bool setup_data_loop_guard::comes_round(u64 link) {
  if (link == marker_) return true;
  if (steps_ == stretch_) {
    marker_ = link;
    stretch_ *= 2;
    steps_ = 0;
  }
  ++steps_;
  return false;
}

}  // namespace boot
