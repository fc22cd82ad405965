// Decoding, placing and relocating the kernel proper that the image carries.
#pragma once

#include <boot/types.h>

namespace boot {

// Gets one NUL-terminated message when decoding fails; may return.
using unpack_error_fn = void (*)(const char* message);

inline constexpr u32 unpack_failed = 0xFFFFFFFF;

// Decodes the payload to output (which must be writable for the larger of the
// decoded length and the kernel proper's memory size), moves each loadable
// segment to output + (p_paddr - physical start) and, when output is not the
// physical start, adds output - physical start to every word the
// relocation_list names. Returns the entry offset from output.
//
// A decoding failure goes to on_error and returns unpack_failed. A bad ELF
// magic, no heap for the program headers or a relocation outside the kernel
// end in fatal_error whatever on_error is. Sets up boot_heap when nobody did
// and leaves heap_live as it found it. virtual_address is accepted, not used.
u32 unpack_kernel(u32 output, u32 virtual_address, unpack_error_fn on_error);

}  // namespace boot
