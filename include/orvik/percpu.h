// Per-processor areas. An area is an address that is never used directly:
// processor n's copy lies at the area plus __per_cpu_offset[n].
#pragma once

#include <stddef.h>

#include <orvik/cpumask.h>
#include <orvik/slab.h>

#define __percpu

extern "C" {
extern unsigned long __per_cpu_offset[NR_CPUS];
// A per-processor variable: each processor's copy holds its own offset.
extern unsigned long this_cpu_off;
// Stands for the machine's per-processor segment register: the offset of the
// processor that runs the caller.
unsigned long orvik_percpu_segment(void);

// Zeroed copies for every possible processor, or null.
void __percpu* __alloc_percpu_gfp(size_t size, size_t alignment, gfp_t flags);
void free_percpu(void __percpu* area);
}

#define per_cpu_ptr(ptr, cpu) ((__typeof__(ptr))((unsigned long)(ptr) + __per_cpu_offset[(cpu)]))
#define raw_cpu_read_this_cpu_off() \
  (*(unsigned long*)((unsigned long)&this_cpu_off + orvik_percpu_segment()))
#define this_cpu_ptr(ptr) ((__typeof__(ptr))((unsigned long)(ptr) + raw_cpu_read_this_cpu_off()))

#define alloc_percpu_gfp(type, flags) \
  ((type __percpu*)__alloc_percpu_gfp(sizeof(type), __alignof__(type), (flags)))
#define alloc_percpu(type) alloc_percpu_gfp(type, GFP_KERNEL)
