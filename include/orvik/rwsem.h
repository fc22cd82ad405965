// Read-write semaphores, process context only. The host keeps the lock
// itself; the record only names it.
#pragma once

#include <stdint.h>

struct rw_semaphore {
  int32_t count;
  const char* name;
};

extern "C" {

// Serialises network-namespace operations against device and link-type
// changes; taken before the network configuration lock.
extern struct rw_semaphore pernet_ops_rwsem;

void down_write(struct rw_semaphore* sem);
void up_write(struct rw_semaphore* sem);
}
