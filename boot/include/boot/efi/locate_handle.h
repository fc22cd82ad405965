// Search types of LocateHandle.
#pragma once

#include <boot/efi/boot_services.h>

namespace boot {

// Every handle that carries the given protocol.
inline constexpr EFI_LOCATE_SEARCH_TYPE locate_by_protocol = 2;

}  // namespace boot
