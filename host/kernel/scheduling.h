// How often module code passed a scheduling point. The clock does not move
// there: a wait for jiffies to pass needs the test to advance the clock.
#pragma once

namespace host {

unsigned long cond_resched_calls();
unsigned long preempt_schedule_calls();

}  // namespace host
