// The network configuration lock and the namespace-operations semaphore, as
// host code and tests see them.
#pragma once

#include "kernel/lock_order.h"

namespace host {

extern const checked_lock pernet_ops_order;  // taken first
extern const checked_lock rtnl_order;        // then this one

bool rtnl_held();
bool pernet_ops_held();

}  // namespace host
