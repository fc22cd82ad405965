// Fixed physical memory (the BIOS data area, the BIOS area, firmware tables)
// as the 32-bit code sees it: flat, address = pointer.
//
// Host builds route every address through phys_translate(): addresses inside
// a window that a test mapped land in its buffer, all others are taken as host
// pointers, which are 32-bit there too.
#pragma once

#include <boot/types.h>

namespace boot {

#if defined(BOOT_HOSTED)
void* phys_translate(u32 address);

// Makes [base, base + size) of physical memory read from and write to buffer
// until the window is unmapped. Windows must not overlap.
void phys_map(u32 base, u32 size, void* buffer);
void phys_unmap(u32 base);
#endif

template <typename T>
inline T* phys_ptr(u32 address) {
#if defined(BOOT_HOSTED)
  return static_cast<T*>(phys_translate(address));
#else
  return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
#endif
}

}  // namespace boot
