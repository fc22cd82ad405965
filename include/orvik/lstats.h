// Per-processor transmit counters of a software device, summed by the host.
#pragma once

#include <stdint.h>

#include <orvik/u64_stats_sync.h>

struct net_device;

struct pcpu_lstats {
  u64_stats_t packets;
  u64_stats_t bytes;
  struct u64_stats_sync syncp;
} __attribute__((aligned(16)));
static_assert(sizeof(pcpu_lstats) == 32);
static_assert(alignof(pcpu_lstats) == 16);
static_assert(__builtin_offsetof(pcpu_lstats, bytes) == 8);
static_assert(__builtin_offsetof(pcpu_lstats, syncp) == 16);

extern "C" {
// Sums the device's lstats over every possible processor, each copy read
// consistently.
void dev_lstats_read(struct net_device* dev, uint64_t* packets, uint64_t* bytes);
}
