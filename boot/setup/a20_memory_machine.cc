/*
 * Carries the A20 probe's reads and writes to memory as far dword accesses.
 */
#include <boot/arch/x86_16.h>
#include <boot/setup/a20_memory.h>

namespace boot {

u32 a20_memory_read(u16 segment, u16 offset) { return x86_16::read_far_dword(segment, offset); }
void a20_memory_write(u16 segment, u16 offset, u32 value) { x86_16::write_far_dword(segment, offset, value); }

}  // namespace boot
