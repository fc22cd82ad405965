// The older universal graphics adapter protocol; the stub only asks it for
// the resolution.
#pragma once

#include <boot/efi/types.h>

namespace boot {

inline constexpr EFI_GUID EFI_UGA_DRAW_PROTOCOL_GUID = {
    0x982c298b, 0xf4fa, 0x41cb, {0xb8, 0x38, 0x77, 0xaa, 0x68, 0x8f, 0xb8, 0x39}};

struct EFI_UGA_DRAW_PROTOCOL {
  EFI_STATUS(EFIAPI* GetMode)
  (EFI_UGA_DRAW_PROTOCOL* self, u32* width, u32* height, u32* colour_depth, u32* refresh_rate);
  void* SetMode;
  void* Blt;
};
static_assert(sizeof(EFI_UGA_DRAW_PROTOCOL) == 12);
static_assert(offsetof(EFI_UGA_DRAW_PROTOCOL, GetMode) == 0);

}  // namespace boot
