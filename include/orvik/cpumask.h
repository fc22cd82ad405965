// Sets of processors.
#pragma once

#define NR_CPUS 8

struct cpumask {
  unsigned long bits[1];
};
static_assert(NR_CPUS <= 8 * sizeof(unsigned long));

extern "C" {
extern struct cpumask __cpu_possible_mask;
// One above the highest possible processor.
extern unsigned int nr_cpu_ids;
// The first set bit at or above `start` below `size`, else `size`.
unsigned long _find_next_bit(const unsigned long* bits, unsigned long size, unsigned long start);
}

#define cpu_possible_mask (&__cpu_possible_mask)

static inline unsigned int cpumask_next(int cpu, const struct cpumask* mask) {
  return _find_next_bit(mask->bits, nr_cpu_ids, cpu + 1);
}

#define for_each_possible_cpu(cpu)                                               \
  for ((cpu) = -1; (cpu) = cpumask_next((cpu), cpu_possible_mask), (cpu) < nr_cpu_ids;)
