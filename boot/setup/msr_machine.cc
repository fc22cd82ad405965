/*
 * Passes MSR accesses on to the x86_16 RDMSR and WRMSR helpers.
 */
#include <boot/arch/x86_16.h>
#include <boot/setup/msr.h>

namespace boot {

u64 read_msr(u32 index) { return x86_16::rdmsr(index); }
void write_msr(u32 index, u64 value) { x86_16::wrmsr(index, value); }

}  // namespace boot
