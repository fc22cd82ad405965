#include <boot/efi/random_seed.h>
#include <boot/efi/rng.h>
#include <boot/efi/system_table.h>

namespace boot {

EFI_STATUS read_firmware_random(u32 size, void* buffer) {
  EFI_RNG_PROTOCOL* rng = nullptr;
  EFI_STATUS status = boot_services()->LocateProtocol(&EFI_RNG_PROTOCOL_GUID, nullptr, reinterpret_cast<void**>(&rng));
  if (status != EFI_SUCCESS) return status;
  return rng->GetRNG(rng, nullptr, size, static_cast<u8*>(buffer));
}

}  // namespace boot
