// What the stub reads and requests of the platform's security settings
// through firmware variables.
#pragma once

#include <boot/boot_params.h>
#include <boot/efi/types.h>

namespace boot {

inline constexpr EFI_GUID EFI_GLOBAL_VARIABLE = {
    0x8be4df61, 0x93ca, 0x11d2, {0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c}};
inline constexpr EFI_GUID MOK_VARIABLE_GUID = {
    0x605dab50, 0xe046, 0x4300, {0xab, 0xb6, 0x3d, 0xd8, 0x10, 0xdd, 0x8b, 0x23}};
inline constexpr EFI_GUID MEMORY_ONLY_RESET_CONTROL_GUID = {
    0xe20939be, 0x32d4, 0x41be, {0xa1, 0x50, 0x89, 0x7f, 0x85, 0xd4, 0x98, 0x29}};

// One of the secure_boot_state values of boot_params (1, 2 or 3). Secure
// Boot is off when the firmware says so, when the platform is in setup mode,
// or when the shim left a volatile request to treat it as off.
u32 query_secure_boot_mode();

// Asks the firmware to overwrite memory at the next reset, where it offers
// the request variable; creates nothing otherwise.
void request_memory_overwrite();

}  // namespace boot
