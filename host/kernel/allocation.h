// What the allocating services share: failure injection and the list of
// blocks and areas still held, each with the module that asked for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The n-th allocation from now fails (1: the next one); 0 cancels.
void fail_allocation_at(unsigned long n);
// Every allocating service asks this once per allocation; true means fail.
bool allocation_fails();
// Allocations asked for since the process started.
unsigned long allocation_calls();

struct held_memory {
  const void* address;
  std::string kind;   // "block" or "per-processor area"
  std::string owner;  // the module that allocated it, or empty for the host
  size_t size;
};
// Allocated and not yet freed, oldest first.
std::vector<held_memory> held_allocations();

// For the allocating services: record and forget one allocation. `caller`
// is the return address into the code that asked.
void track_allocation(const void* address, const char* kind, size_t size, uintptr_t caller);
// False when the address was not allocated (or already freed).
bool untrack_allocation(const void* address, const char* kind);

}  // namespace host
