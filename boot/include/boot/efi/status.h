// Firmware status codes: 0 is success, errors have the top bit set.
#pragma once

#include <boot/efi/types.h>

namespace boot {

inline constexpr EFI_STATUS efi_error_bit = 0x80000000;

inline constexpr bool efi_failed(EFI_STATUS status) { return (status & efi_error_bit) != 0; }

inline constexpr EFI_STATUS EFI_SUCCESS = 0;
inline constexpr EFI_STATUS EFI_LOAD_ERROR = efi_error_bit | 1;
inline constexpr EFI_STATUS EFI_INVALID_PARAMETER = efi_error_bit | 2;
inline constexpr EFI_STATUS EFI_UNSUPPORTED = efi_error_bit | 3;
inline constexpr EFI_STATUS EFI_BAD_BUFFER_SIZE = efi_error_bit | 4;
inline constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = efi_error_bit | 5;
inline constexpr EFI_STATUS EFI_NOT_READY = efi_error_bit | 6;
inline constexpr EFI_STATUS EFI_DEVICE_ERROR = efi_error_bit | 7;
inline constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = efi_error_bit | 9;
inline constexpr EFI_STATUS EFI_NOT_FOUND = efi_error_bit | 14;
inline constexpr EFI_STATUS EFI_ACCESS_DENIED = efi_error_bit | 15;
inline constexpr EFI_STATUS EFI_TIMEOUT = efi_error_bit | 18;
inline constexpr EFI_STATUS EFI_ABORTED = efi_error_bit | 21;
inline constexpr EFI_STATUS EFI_SECURITY_VIOLATION = efi_error_bit | 26;

}  // namespace boot
